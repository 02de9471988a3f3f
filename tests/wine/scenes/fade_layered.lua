-- The layered fade: three turning smoke layers over an orange background,
-- out over 8 frames from frame 1 (the first with the device), held, then in
-- by itself; from frame 13 the background colour changes. A second run with
-- additive checker layers starts at frame 35.
scene = { size = {320, 240}, fps = 40, frames = 47 }

local sprites = {}

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
end

local function setup()
  local ramp = VELT_TEXTURE_Load("ramp.tga")
  for i = 0, 2 do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, ramp)
    VELT_SPRITE_SetChannelID(s, i * 3)
    VELT_SPRITE_SetPosition(s, 10, 20 + i * 70)
    VELT_SPRITE_SetWidth(s, 300)
    VELT_SPRITE_SetHeight(s, 60)
    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
    sprites[#sprites + 1] = s
  end
  VELT_GRAPHICS_FullScreenFadeOut_2(8, 0, 200, 220, 255, 3, 2.0, 9.0, "DATA\\TEXTURES\\TGA\\Smoke.tga")
  VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(230, 120, 30)
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  if host.frame == 13 then VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(20, 40, 160) end
  if host.frame == 35 then
    VELT_GRAPHICS_FullScreenFadeOut_2(4, 1, 255, 128, 64, 2, -3.0, 5.0, "checker.tga")
  end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
