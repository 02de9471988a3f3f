-- Blend modes 0, 1 and 2 over a gradient from black to white: the same disc
-- texture (gradient2) tinted orange, top row opaque, bottom row half
-- transparent; left to right modes 0 (alpha), 1 (additive), 2 (darkening).
scene = { size = {240, 160}, fps = 40, frames = 2, native = {240, 160} }

function game_start()
  VELT_GRAPHICS_Initialise(240, 160)
end

function repeatedly_execute()
  if host.frame < 1 then return end
  -- The gradient: 24 untextured columns from black to white, in channel 0.
  for i = 0, 23 do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetPosition(s, i * 10.0, 0.0)
    VELT_SPRITE_SetWidth(s, 10.0)
    VELT_SPRITE_SetHeight(s, 160.0)
    local v = math.floor(i * 255 / 23)
    VELT_SPRITE_SetColour_1(s, v, v, v, 255)
    VELT_SPRITE_AddToDrawList(s)
  end
  local disc = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient2.tga")
  for mode = 0, 2 do
    for row = 0, 1 do
      local s = VELT_SPRITE_Create()
      VELT_SPRITE_SetTexture(s, disc)
      VELT_SPRITE_SetBlendMode(s, mode)
      VELT_SPRITE_SetChannelID(s, 1)
      VELT_SPRITE_SetPosition(s, 10.0 + mode * 78, 8.0 + row * 78)
      VELT_SPRITE_SetWidth(s, 66.0)
      VELT_SPRITE_SetHeight(s, 66.0)
      VELT_SPRITE_SetColour_1(s, 255, 140, 30, row == 0 and 255 or 128)
      VELT_SPRITE_AddToDrawList(s)
    end
  end
end
