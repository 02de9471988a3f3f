-- Channels and the three draw points, against a room, its characters and a
-- GUI. The room's background, three characters (host.objects) and a GUI bar
-- (host.gui) are drawn by the host as the engine draws them; the same
-- additive glow sits on each character, in channel 1 (left), 4 (middle)
-- and 7 (right). Channel 1 is drawn before the characters and the GUI, so
-- the left glow lies behind both; channel 4 after the characters but before
-- the GUI; channel 7 after the GUI, over everything.
-- The three images were drawn with ImageMagick:
--   convert -size 240x120 gradient:'#202a48'-'#4a3a2c' channels_room.png
--   convert -size 240x120 xc:none -fill '#e0c8a0' -stroke '#806040' \
--     -draw "circle 40,36 40,27" -draw "rectangle 29,47 51,104" (and at x 120 and 200) channels_characters.png
--   convert -size 240x22 xc:'#3c4c74' ... channels_gui.png
scene = { size = {240, 120}, fps = 40, frames = 2, native = {240, 120} }

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
  host.background("channels_room.png")
  host.objects("channels_characters.png", 0, 0)
  host.gui("channels_gui.png", 0, 80)
end

function repeatedly_execute()
  if host.frame < 1 then return end
  local glow = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient2.tga")
  for i, channel in ipairs({1, 4, 7}) do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, glow)
    VELT_SPRITE_SetBlendMode(s, 1)
    VELT_SPRITE_SetChannelID(s, channel)
    VELT_SPRITE_SetWidth(s, 64.0)
    VELT_SPRITE_SetHeight(s, 64.0)
    VELT_SPRITE_SetPivot(s, 32.0, 32.0)
    VELT_SPRITE_SetPosition(s, i * 80.0 - 40.0, 78.0)
    VELT_SPRITE_SetColour_1(s, 255, 150, 40, 255)
    VELT_SPRITE_AddToDrawList(s)
  end
end
