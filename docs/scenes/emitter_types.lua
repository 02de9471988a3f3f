-- Emitter types 0, 1 and 2: a point, a line and a rectangle, whose slow,
-- long-lived particles show where each shape spawns them.
scene = { size = {240, 120}, fps = 40, frames = 80, native = {240, 120} }

local made = false

local function emitter(kind, x1, y1, x2, y2, r, g, b)
  local e = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetType(e, kind)
  VELT_PARTICLE_EMITTER_SetPosition1(e, x1, y1)
  VELT_PARTICLE_EMITTER_SetPosition2(e, x2, y2)
  VELT_PARTICLE_EMITTER_SetLife(e, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 60.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 3.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(e, -3.0, -3.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(e, 6.0, 6.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(e, -3.0, -3.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(e, 6.0, 6.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 3.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 3.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 3.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 3.0)
  VELT_PARTICLE_EMITTER_SetStartColour(e, r, g, b, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(e, r, g, b, 255)
  VELT_PARTICLE_EMITTER_Start(e)
end

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  VELT_InitForNewGameLoop()
  if made or host.frame < 1 then return end
  made = true
  emitter(0, 40.0, 60.0, 0.0, 0.0, 255, 200, 80)  -- a point: every particle starts here
  emitter(1, 90.0, 100.0, 140.0, 20.0, 120, 220, 255) -- a line from Position1 to Position2
  emitter(2, 165.0, 25.0, 225.0, 95.0, 160, 255, 140) -- a rectangle: top-left, bottom-right
end
