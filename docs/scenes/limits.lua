-- Limits: 60 sprites added to channel 3 in one frame. A channel takes 50
-- quads a frame, so the last ten (the bottom row's right half and the row
-- under it) are dropped; the same 60 spread over channels 4 and 5 all show.
scene = { size = {240, 120}, fps = 40, frames = 2, native = {240, 120} }

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  if host.frame < 1 then return end
  for half = 0, 1 do
    for i = 0, 59 do
      local s = VELT_SPRITE_Create()
      VELT_SPRITE_SetPosition(s, 8.0 + half * 120 + (i % 10) * 10, 10.0 + (i // 10) * 17)
      VELT_SPRITE_SetWidth(s, 8.0)
      VELT_SPRITE_SetHeight(s, 14.0)
      VELT_SPRITE_SetColour_1(s, 120 + half * 100, 200, 255 - half * 100, 255)
      VELT_SPRITE_SetChannelID(s, half == 0 and 3 or 4 + i % 2)
      VELT_SPRITE_AddToDrawList(s)
    end
  end
end
