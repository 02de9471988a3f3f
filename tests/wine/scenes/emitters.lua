-- Emitters of the three shapes and three blend modes over a scrolling room:
-- an additive point source of turning sparks, an alpha-blended line of rain
-- and a darkening rectangle of dust, one of them evolved ahead before the
-- first frame. The viewport moves right by 2 game pixels a frame, so the
-- particles move against the screen while the emitters stay put in the room.
-- Everything is made at frame 1, once the plug-in has the device.
scene = { size = {320, 240}, fps = 40, frames = 25 }

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
end

local function setup()
  local smoke = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")
  local checker = VELT_TEXTURE_Load("checker.tga")
  local dust = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Dust.tga")

  local back = VELT_SPRITE_Create()
  VELT_SPRITE_SetColour_1(back, 120, 110, 100, 255)
  VELT_SPRITE_SetWidth(back, 320)
  VELT_SPRITE_SetHeight(back, 240)

  local sparks = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetType(sparks, 0)
  VELT_PARTICLE_EMITTER_SetPosition1(sparks, 80, 180)
  VELT_PARTICLE_EMITTER_SetTexture(sparks, smoke)
  VELT_PARTICLE_EMITTER_SetBlendMode(sparks, 1)
  VELT_PARTICLE_EMITTER_SetChannelID(sparks, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(sparks, 60)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(sparks, 2)
  VELT_PARTICLE_EMITTER_SetLife(sparks, 10)
  VELT_PARTICLE_EMITTER_SetParticleLife(sparks, 0.4)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(sparks, 0.3)
  VELT_PARTICLE_EMITTER_SetStartVelocity(sparks, -40, -140)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(sparks, 80, 60)
  VELT_PARTICLE_EMITTER_SetEndVelocity(sparks, -10, -40)
  VELT_PARTICLE_EMITTER_SetForce(sparks, 0, 30)
  VELT_PARTICLE_EMITTER_SetStartWidth(sparks, 14)
  VELT_PARTICLE_EMITTER_SetStartHeight(sparks, 14)
  VELT_PARTICLE_EMITTER_SetEndWidth(sparks, 4)
  VELT_PARTICLE_EMITTER_SetEndHeight(sparks, 4)
  VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(sparks, 90)
  VELT_PARTICLE_EMITTER_SetRotation(sparks, 180)
  VELT_PARTICLE_EMITTER_SetStartColour(sparks, 255, 200, 80, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(sparks, 255, 40, 0, 0)
  VELT_PARTICLE_EMITTER_Start(sparks)

  local rain = VELT_PARTICLE_EMITTER_Create(150)
  VELT_PARTICLE_EMITTER_SetType(rain, 1)
  VELT_PARTICLE_EMITTER_SetPosition1(rain, 0, -10)
  VELT_PARTICLE_EMITTER_SetPosition2(rain, 400, -10)
  VELT_PARTICLE_EMITTER_SetTexture(rain, checker)
  VELT_PARTICLE_EMITTER_SetChannelID(rain, 4)
  VELT_PARTICLE_EMITTER_SetEmittionRate(rain, 40)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(rain, 3)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(rain, 1)
  VELT_PARTICLE_EMITTER_SetParticleLife(rain, 1.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(rain, 30, 300)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(rain, 10, 60)
  VELT_PARTICLE_EMITTER_SetEndVelocity(rain, 30, 360)
  VELT_PARTICLE_EMITTER_SetStartWidth(rain, 3)
  VELT_PARTICLE_EMITTER_SetStartHeight(rain, 12)
  VELT_PARTICLE_EMITTER_SetEndWidth(rain, 3)
  VELT_PARTICLE_EMITTER_SetEndHeight(rain, 16)
  VELT_PARTICLE_EMITTER_SetStartColour(rain, 180, 200, 255, 200)
  VELT_PARTICLE_EMITTER_SetEndColour(rain, 180, 200, 255, 120)
  VELT_PARTICLE_EMITTER_SetUseVelocityParticles(rain, 1)
  VELT_PARTICLE_EMITTER_Start(rain)
  VELT_PARTICLE_EMITTER_Evolve(rain, 0.5)

  local haze = VELT_PARTICLE_EMITTER_Create(60)
  VELT_PARTICLE_EMITTER_SetType(haze, 2)
  VELT_PARTICLE_EMITTER_SetPosition1(haze, 150, 100)
  VELT_PARTICLE_EMITTER_SetPosition2(haze, 300, 200)
  VELT_PARTICLE_EMITTER_SetTexture(haze, dust)
  VELT_PARTICLE_EMITTER_SetBlendMode(haze, 2)
  VELT_PARTICLE_EMITTER_SetChannelID(haze, 7)
  VELT_PARTICLE_EMITTER_SetEmittionRate(haze, 20)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(haze, 1)
  VELT_PARTICLE_EMITTER_SetParticleLife(haze, 2.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(haze, -5, -5)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(haze, 10, 10)
  VELT_PARTICLE_EMITTER_SetStartWidth(haze, 20)
  VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(haze, 20)
  VELT_PARTICLE_EMITTER_SetStartHeight(haze, 20)
  VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(haze, 20)
  VELT_PARTICLE_EMITTER_SetEndWidth(haze, 40)
  VELT_PARTICLE_EMITTER_SetEndHeight(haze, 40)
  VELT_PARTICLE_EMITTER_SetStartColour(haze, 120, 90, 60, 100)
  VELT_PARTICLE_EMITTER_SetStartColour_Deviation(haze, 40, 40, 40, 0)
  VELT_PARTICLE_EMITTER_SetEndColour(haze, 200, 160, 120, 255)
  VELT_PARTICLE_EMITTER_SetRotation(haze, 45)
  VELT_PARTICLE_EMITTER_SetRotation_Deviation(haze, 45)
  VELT_PARTICLE_EMITTER_Start(haze)

  sprites = {back}
end

sprites = {}

function repeatedly_execute()
  if host.frame == 1 then setup() end
  host.viewport(host.frame * 2, 0)
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
