-- Turned, flipped and Gourard-shaded sprites on a 160x100 game shown in a
-- 320x240 back buffer (scale 2, letterbox band of 20 pixels), in channels
-- drawn at all three events. Angles change every frame; frames 1-6 filter
-- anisotropically, frames 7-12 sample points. Everything is made at frame 1,
-- once the plug-in has the device.
scene = { size = {320, 240}, fps = 40, frames = 13, native = {160, 100} }

local checker, ramp
local turned = {}
local fixed = {}

local function make(texture, channel, x, y, w, h)
  local s = VELT_SPRITE_Create()
  VELT_SPRITE_SetTexture(s, texture)
  VELT_SPRITE_SetChannelID(s, channel)
  VELT_SPRITE_SetPosition(s, x, y)
  VELT_SPRITE_SetWidth(s, w)
  VELT_SPRITE_SetHeight(s, h)
  VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
  return s
end

function game_start()
  VELT_GRAPHICS_Initialise(160, 100)
end

local function setup()
  checker = VELT_TEXTURE_Load("checker.tga")
  ramp = VELT_TEXTURE_Load("ramp.tga")

  local back = make(0, 0, 0, 0, 160, 100)
  VELT_SPRITE_SetColour_1(back, 90, 90, 110, 255)
  fixed[#fixed + 1] = back

  -- Flips of the same checker: none, horizontal, vertical, both.
  for i = 0, 3 do
    local s = make(checker, 1, 4 + i * 20, 4, 16, 16)
    VELT_SPRITE_SetFlipped_H(s, i % 2)
    VELT_SPRITE_SetFlipped_V(s, i // 2)
    fixed[#fixed + 1] = s
  end

  -- Gourard corners on a texture, in both corner orders (blend 0 and 2).
  for i, blend in ipairs({0, 2}) do
    local s = make(ramp, 4, 90 + (i - 1) * 36, 4, 32, 16)
    VELT_SPRITE_SetBlendMode(s, blend)
    VELT_SPRITE_SetGourard(s, 1)
    VELT_SPRITE_SetColour_1(s, 255, 0, 0, 255)
    VELT_SPRITE_SetColour_2(s, 0, 255, 0, 200)
    VELT_SPRITE_SetColour_3(s, 0, 0, 255, 150)
    VELT_SPRITE_SetColour_4(s, 255, 255, 0, 100)
    fixed[#fixed + 1] = s
  end

  -- Turning sprites: about the corner, about the centre, flipped, additive.
  local specs = {
    {checker, 1, 30, 55, 0, 0, 0, 0},
    {checker, 4, 75, 60, 12, 12, 1, 0},
    {ramp, 7, 125, 60, 20, 4, 0, 1},
    {checker, 7, 125, 85, 8, 8, 1, 1},
  }
  for _, p in ipairs(specs) do
    local s = make(p[1], p[2], p[3], p[4], p == specs[3] and 40 or 24, p == specs[3] and 8 or 24)
    VELT_SPRITE_SetPivot(s, p[5], p[6])
    VELT_SPRITE_SetFlipped_H(s, p[7])
    VELT_SPRITE_SetBlendMode(s, p[8])
    turned[#turned + 1] = s
  end
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  VELT_GRAPHICS_SetAnisotropicFilter(host.frame < 7 and 1 or 0)
  for i, s in ipairs(turned) do
    VELT_SPRITE_SetAngle(s, host.frame * 7.5 * i - 30)
  end
  for _, s in ipairs(fixed) do VELT_SPRITE_AddToDrawList(s) end
  for _, s in ipairs(turned) do VELT_SPRITE_AddToDrawList(s) end
end
