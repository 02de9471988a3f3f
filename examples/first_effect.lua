-- A first effect: a column of smoke. Run: agsfx run examples/first_effect.lua --sheet
scene = { size = {640, 400}, fps = 40, frames = 160, native = {640, 400} }

local smoke = 0

function game_start()
  VELT_GRAPHICS_Initialise(640, 400)   -- the game's native size
end

function repeatedly_execute()
  if smoke ~= 0 then return end
  smoke = VELT_PARTICLE_EMITTER_Create(200)   -- 0 until the plug-in has its device
  if smoke == 0 then return end
  VELT_PARTICLE_EMITTER_SetPosition1(smoke, 320.0, 330.0)
  VELT_PARTICLE_EMITTER_SetTexture(smoke, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga"))
  VELT_PARTICLE_EMITTER_SetEmittionRate(smoke, 25.0)
  VELT_PARTICLE_EMITTER_SetLife(smoke, 1.0)        -- it emits while its life is above 0,
  VELT_PARTICLE_EMITTER_SetNoTimeOut(smoke, 1)     -- and this keeps the life from running down
  VELT_PARTICLE_EMITTER_SetParticleLife(smoke, 3.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(smoke, 0.0, -70.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(smoke, 20.0, 10.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(smoke, 20.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(smoke, 20.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(smoke, 90.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(smoke, 90.0)
  VELT_PARTICLE_EMITTER_SetStartColour(smoke, 200, 200, 210, 160)
  VELT_PARTICLE_EMITTER_SetEndColour(smoke, 90, 90, 100, 0)
  VELT_PARTICLE_EMITTER_Start(smoke)
end
