-- The plain black fade over a picture: out over 6 frames, held, then back in
-- by itself. Frame 1 (the first with the device) makes the picture and
-- starts the fade; the picture is redrawn every frame.
scene = { size = {320, 240}, fps = 40, frames = 33 }

local sprites = {}

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  for i = 0, 3 do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, checker)
    VELT_SPRITE_SetChannelID(s, i * 2)
    VELT_SPRITE_SetPosition(s, i * 80, 40 + i * 20)
    VELT_SPRITE_SetWidth(s, 80)
    VELT_SPRITE_SetHeight(s, 120)
    VELT_SPRITE_SetColour_1(s, 255, 255 - i * 40, 128 + i * 40, 255)
    sprites[#sprites + 1] = s
  end
  VELT_GRAPHICS_FullScreenFadeOut(6)
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
