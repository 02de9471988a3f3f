-- Cloning a template: the template (never started, life 0.3 s) shows
-- nothing and stays alive; a copy of it is started at a new spot every 12
-- frames. Each copy emits for 0.3 s, its sparks fall away, and then it
-- releases itself; the oldest burst here is almost gone.
scene = { size = {240, 120}, fps = 40, frames = 40, native = {240, 120} }

local template

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  VELT_InitForNewGameLoop()
  if host.frame < 1 then return end
  if not template then
    template = VELT_PARTICLE_EMITTER_Create(60)
    VELT_PARTICLE_EMITTER_SetLife(template, 0.3)        -- never started: it never runs down
    VELT_PARTICLE_EMITTER_SetEmittionRate(template, 40.0)
    VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(template, 3)
    VELT_PARTICLE_EMITTER_SetParticleLife(template, 0.6)
    VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(template, 0.4)
    VELT_PARTICLE_EMITTER_SetStartVelocity(template, -60.0, -90.0)
    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(template, 120.0, 60.0)
    VELT_PARTICLE_EMITTER_SetEndVelocity(template, -20.0, 60.0)
    VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(template, 40.0, 20.0)
    VELT_PARTICLE_EMITTER_SetStartWidth(template, 4.0)
    VELT_PARTICLE_EMITTER_SetEndWidth(template, 3.0)
    VELT_PARTICLE_EMITTER_SetStartHeight(template, 4.0)
    VELT_PARTICLE_EMITTER_SetEndHeight(template, 3.0)
    VELT_PARTICLE_EMITTER_SetStartColour(template, 255, 240, 160, 255)
    VELT_PARTICLE_EMITTER_SetEndColour(template, 255, 80, 20, 160)
  end
  if (host.frame - 1) % 12 == 0 then
    local burst = VELT_PARTICLE_EMITTER_Clone(template)
    VELT_PARTICLE_EMITTER_SetPosition1(burst, 40 + (host.frame - 1) / 12 * 60, 70.0)
    VELT_PARTICLE_EMITTER_Start(burst)
  end
end
