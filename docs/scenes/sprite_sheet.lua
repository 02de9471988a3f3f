-- Sprite sheets: gem_sheet.tga holds four 32x32 cells side by side (128x32).
-- Top: the whole texture on one sprite. Below: four sprites of 64x64, each
-- showing one cell, picked with SetClipRectangle(x, y, x2, y2) in texture
-- pixels; the last is also flipped left to right.
scene = { size = {320, 120}, fps = 40, frames = 2, native = {320, 120} }

function game_start()
  VELT_GRAPHICS_Initialise(320, 120)
end

function repeatedly_execute()
  if host.frame < 1 then return end
  local sheet = VELT_TEXTURE_Load("gem_sheet.tga")
  local whole = VELT_SPRITE_Create()
  VELT_SPRITE_SetTexture(whole, sheet)
  VELT_SPRITE_SetPosition(whole, 96.0, 6.0)
  VELT_SPRITE_SetWidth(whole, 128.0)
  VELT_SPRITE_SetHeight(whole, 32.0)
  VELT_SPRITE_SetColour_1(whole, 255, 255, 255, 255)
  VELT_SPRITE_AddToDrawList(whole)
  for cell = 0, 3 do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, sheet)
    VELT_SPRITE_SetPosition(s, 16.0 + cell * 76, 48.0)
    VELT_SPRITE_SetWidth(s, 64.0)
    VELT_SPRITE_SetHeight(s, 64.0)
    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
    VELT_SPRITE_SetClipRectangle(s, cell * 32.0, 0.0, cell * 32.0 + 32.0, 32.0)
    VELT_SPRITE_SetFlipped_H(s, cell == 3 and 1 or 0)
    VELT_SPRITE_AddToDrawList(s)
  end
end
