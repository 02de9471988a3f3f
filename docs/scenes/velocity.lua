-- Velocity, end velocity and force. Three point emitters throw particles
-- up at 80 native pixels a second: left, the end velocity equals the start
-- (a steady speed); middle, the end velocity is 0 (they slow to a stop);
-- right, the same as left with a sideways force of 40 (a steady drift, not
-- an acceleration: the trail is a straight slanted line).
scene = { size = {240, 120}, fps = 40, frames = 60, native = {240, 120} }

local made = false

local function fountain(x, endVy, forceX)
  local e = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetPosition1(e, x, 110.0)
  VELT_PARTICLE_EMITTER_SetLife(e, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 40.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 1.2)
  VELT_PARTICLE_EMITTER_SetStartVelocity(e, 0.0, -80.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(e, 0.0, endVy)
  VELT_PARTICLE_EMITTER_SetForce(e, forceX, 0.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 4.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 4.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 4.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 4.0)
  VELT_PARTICLE_EMITTER_SetStartColour(e, 255, 220, 120, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(e, 255, 90, 40, 255)
  VELT_PARTICLE_EMITTER_Start(e)
  VELT_PARTICLE_EMITTER_Evolve(e, 1.2)
end

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  VELT_InitForNewGameLoop()
  if made or host.frame < 1 then return end
  made = true
  fountain(40.0, -80.0, 0.0)
  fountain(120.0, 0.0, 0.0)
  fountain(180.0, -80.0, 40.0)
end
