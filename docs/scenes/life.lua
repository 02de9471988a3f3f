-- Life and automatic release. Both emitters start at frame 1. The left one
-- has a life of 1 second: at frame 41 it stops emitting, its last particles
-- rise away, and once they are gone it releases itself. The right one has
-- SetNoTimeOut with a life of 1.0 and emits for ever. (An emitter whose life
-- is left at 0 would be released at the first frame and show nothing.)
scene = { size = {240, 120}, fps = 40, frames = 80, native = {240, 120} }

local made = false

local function column(x, noTimeOut)
  local e = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetPosition1(e, x, 110.0)
  VELT_PARTICLE_EMITTER_SetLife(e, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, noTimeOut)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 30.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 1.5)
  VELT_PARTICLE_EMITTER_SetStartVelocity(e, -5.0, -70.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(e, 10.0, 0.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(e, -5.0, -70.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(e, 10.0, 0.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 6.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 6.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 6.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 6.0)
  VELT_PARTICLE_EMITTER_SetStartColour(e, 120, 220, 255, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(e, 120, 120, 255, 60)
  VELT_PARTICLE_EMITTER_Start(e)
end

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  VELT_InitForNewGameLoop()
  if made or host.frame < 1 then return end
  made = true
  column(70.0, 0)
  column(170.0, 1)
end
