-- Turned, flipped and Gourard-shaded sprites on a 320x200 game shown in a
-- 640x480 back buffer (scale 2, letterbox band of 40 lines), in channels
-- drawn at all three events; unturned ones are magnified by factors that
-- keep point samples off texel boundaries (5, and 8/7 across the ramp),
-- also when a turn is a multiple of 90 degrees.
-- Angles change every frame; frames 1-6 filter anisotropically, frames 8-13
-- sample points (frame 7, where quads built without the half-texel shift
-- would be point-sampled on texel boundaries, draws only the backdrop). Everything is made at frame 1, once the plug-in
-- has the device.
scene = { size = {640, 480}, fps = 40, frames = 14, native = {320, 200} }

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
  VELT_GRAPHICS_Initialise(320, 200)
end

local function setup()
  checker = VELT_TEXTURE_Load("checker.tga")
  ramp = VELT_TEXTURE_Load("ramp.tga")

  local back = make(0, 0, 0, 0, 320, 200)
  VELT_SPRITE_SetColour_1(back, 90, 90, 110, 255)
  fixed[#fixed + 1] = back

  -- Flips of the same checker: none, horizontal, vertical, both.
  for i = 0, 3 do
    local s = make(checker, 1, 8 + i * 48, 8, 20, 20)
    VELT_SPRITE_SetFlipped_H(s, i % 2)
    VELT_SPRITE_SetFlipped_V(s, i // 2)
    fixed[#fixed + 1] = s
  end

  -- Gourard corners on a texture, in both corner orders (blend 0 and 2).
  for i, blend in ipairs({0, 2}) do
    local s = make(ramp, 4, 204 + (i - 1) * 60, 8, 28, 10)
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
    -- texture, channel, x, y, width, height, pivot x, pivot y, flipped, blend
    {checker, 1, 60, 110, 20, 20, 0, 0, 0, 0},
    {checker, 4, 150, 120, 20, 20, 10, 10, 1, 0},
    {ramp, 7, 250, 120, 40, 10, 20, 5, 0, 1},
    {checker, 7, 250, 170, 20, 20, 8, 8, 1, 1},
  }
  for _, p in ipairs(specs) do
    local s = make(p[1], p[2], p[3], p[4], p[5], p[6])
    VELT_SPRITE_SetPivot(s, p[7], p[8])
    VELT_SPRITE_SetFlipped_H(s, p[9])
    VELT_SPRITE_SetBlendMode(s, p[10])
    turned[#turned + 1] = s
  end
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  VELT_GRAPHICS_SetAnisotropicFilter(host.frame < 7 and 1 or 0)
  for i, s in ipairs(turned) do
    VELT_SPRITE_SetAngle(s, host.frame * 7.5 * i - 30)
  end
  if #fixed == 0 then return end
  VELT_SPRITE_AddToDrawList(fixed[1])
  if host.frame == 7 then return end
  for i = 2, #fixed do VELT_SPRITE_AddToDrawList(fixed[i]) end
  for _, s in ipairs(turned) do VELT_SPRITE_AddToDrawList(s) end
end
