-- Evolve: two identical smoke emitters started at frame 1; the right one
-- is also evolved by 3 seconds. Frame 2 shows the left one just begun and
-- the right one already in full swing.
scene = { size = {240, 120}, fps = 40, frames = 3, native = {240, 120} }

local made = false

local function smoke(x, evolve)
  local e = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetPosition1(e, x, 112.0)
  VELT_PARTICLE_EMITTER_SetTexture(e, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga"))
  VELT_PARTICLE_EMITTER_SetLife(e, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 15.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 3.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(e, -8.0, -35.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(e, 16.0, 10.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(e, -8.0, -35.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(e, 16.0, 10.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 10.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 40.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 10.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 40.0)
  VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(e, 360.0)
  VELT_PARTICLE_EMITTER_SetStartColour(e, 200, 200, 210, 160)
  VELT_PARTICLE_EMITTER_SetEndColour(e, 120, 120, 140, 0)
  VELT_PARTICLE_EMITTER_Start(e)
  if evolve then VELT_PARTICLE_EMITTER_Evolve(e, 3.0) end
end

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  VELT_InitForNewGameLoop()
  if made or host.frame < 1 then return end
  made = true
  smoke(60.0, false)
  smoke(180.0, true)
end
