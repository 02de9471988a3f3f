-- Angles far beyond a turn: sprites set to 10^5 up to 10^38 degrees (and
-- their negatives), particles born at 10^30 degrees that turn by 10^25
-- degrees a second, and a layered fade whose layers turn by millions and
-- then by 10^36 degrees a frame, so that their angles are never small. The
-- sine and cosine of such angles must be the same bits in the game as in
-- the preview. Everything is made at frame 1, once the plug-in has the device.
scene = { size = {320, 240}, fps = 40, frames = 30 }

local sprites = {}

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  local ramp = VELT_TEXTURE_Load("ramp.tga")

  local back = VELT_SPRITE_Create()
  VELT_SPRITE_SetColour_1(back, 60, 70, 90, 255)
  VELT_SPRITE_SetWidth(back, 320)
  VELT_SPRITE_SetHeight(back, 240)
  sprites[#sprites + 1] = back

  local angles = {1.0e5, -2.5e6, 1.0e10, 3.3e15, -7.7e20, 1.0e30, 1.0e38, -3.4e38}
  for i, angle in ipairs(angles) do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, i % 2 == 0 and checker or ramp)
    VELT_SPRITE_SetChannelID(s, (i - 1) % 9)
    VELT_SPRITE_SetPosition(s, 40 + ((i - 1) % 4) * 75, 60 + ((i - 1) // 4) * 90)
    VELT_SPRITE_SetWidth(s, 48)
    VELT_SPRITE_SetHeight(s, 30)
    VELT_SPRITE_SetPivot(s, 24, 15)
    VELT_SPRITE_SetAngle(s, angle)
    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
    sprites[#sprites + 1] = s
  end

  local sparks = VELT_PARTICLE_EMITTER_Create(60)
  VELT_PARTICLE_EMITTER_SetType(sparks, 2)
  VELT_PARTICLE_EMITTER_SetPosition1(sparks, 20, 20)
  VELT_PARTICLE_EMITTER_SetPosition2(sparks, 300, 220)
  VELT_PARTICLE_EMITTER_SetTexture(sparks, checker)
  VELT_PARTICLE_EMITTER_SetChannelID(sparks, 4)
  VELT_PARTICLE_EMITTER_SetEmittionRate(sparks, 40)
  VELT_PARTICLE_EMITTER_SetLife(sparks, 100)
  VELT_PARTICLE_EMITTER_SetParticleLife(sparks, 5)
  VELT_PARTICLE_EMITTER_SetStartVelocity(sparks, -10, -10)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(sparks, 20, 20)
  VELT_PARTICLE_EMITTER_SetEndVelocity(sparks, -10, -10)
  VELT_PARTICLE_EMITTER_SetStartWidth(sparks, 16)
  VELT_PARTICLE_EMITTER_SetStartHeight(sparks, 10)
  VELT_PARTICLE_EMITTER_SetEndWidth(sparks, 16)
  VELT_PARTICLE_EMITTER_SetEndHeight(sparks, 10)
  VELT_PARTICLE_EMITTER_SetStartAngle(sparks, 1.0e30)
  VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(sparks, 1.0e29)
  VELT_PARTICLE_EMITTER_SetRotation(sparks, 1.0e25)
  VELT_PARTICLE_EMITTER_SetStartColour(sparks, 255, 255, 255, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(sparks, 255, 255, 255, 255)
  VELT_PARTICLE_EMITTER_Start(sparks)

  VELT_GRAPHICS_FullScreenFadeOut_2(6, 0, 220, 200, 255, 4, 7.0e6, 3.0e9, "checker.tga")
  VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(30, 160, 90)
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  if host.frame == 20 then
    VELT_GRAPHICS_FullScreenFadeOut_2(3, 1, 255, 128, 64, 3, -1.0e36, 1.0e36, "ramp.tga")
  end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
