-- Rain over a scrolling room: a street of warehouses twice as wide as the
-- screen, the camera panning across it and back while rain falls.
--   rain   thin streaks from a line above the whole street, falling fast
--          with a slant from the wind (alpha blending, channel 1)
--   mist   low, slow puffs along the wet street (channel 0)
-- The viewport (host.viewport) moves the room background; the plug-in reads
-- it every frame through the engine's GetViewportX/GetViewportY and scrolls
-- the emitters with it, by twice the viewport (so the emitters' line spans
-- twice the distance the camera travels, plus a screen).
-- Run: agsfx run examples/rain.lua --sheet
-- The same as a room script of an AGS game: examples/ags/rain_room.asc.
scene = { size = {640, 480}, fps = 40, frames = 240, native = {640, 400} }

local ROOM_WIDTH = 1280
local ready = false

function game_start()
  VELT_GRAPHICS_Initialise(640, 400)
  host.background("warehouse_street.png")
end

local function setup()
  local streak = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\RainParticle.tga")
  local smoke = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")

  local rain = VELT_PARTICLE_EMITTER_Create(2500)
  VELT_PARTICLE_EMITTER_SetType(rain, 1)
  VELT_PARTICLE_EMITTER_SetPosition1(rain, -100.0, -60.0)
  VELT_PARTICLE_EMITTER_SetPosition2(rain, 2.0 * (ROOM_WIDTH - 640) + 740, -60.0)
  VELT_PARTICLE_EMITTER_SetTexture(rain, streak)
  VELT_PARTICLE_EMITTER_SetChannelID(rain, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(rain, 2000.0)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(rain, 1)   -- one emission shares one birth point
  VELT_PARTICLE_EMITTER_SetNoTimeOut(rain, 1)
  VELT_PARTICLE_EMITTER_SetLife(rain, 1.0)  -- emission needs a life above 0; NoTimeOut keeps it there
  VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(rain, 1)
  VELT_PARTICLE_EMITTER_SetParticleLife(rain, 0.9)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(rain, 0.3)
  VELT_PARTICLE_EMITTER_SetStartVelocity(rain, -90.0, 520.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(rain, 10.0, 80.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(rain, -90.0, 560.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(rain, 10.0, 80.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(rain, 12.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(rain, 12.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(rain, 36.0)
  VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(rain, 12.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(rain, 36.0)
  VELT_PARTICLE_EMITTER_SetStartAngle(rain, 10.0)                 -- leaning with the wind
  VELT_PARTICLE_EMITTER_SetStartColour(rain, 170, 190, 230, 150)
  VELT_PARTICLE_EMITTER_SetStartColour_Deviation(rain, 30, 30, 20, 60)
  VELT_PARTICLE_EMITTER_SetEndColour(rain, 170, 190, 230, 120)
  VELT_PARTICLE_EMITTER_Start(rain)
  VELT_PARTICLE_EMITTER_Evolve(rain, 1.0)

  local mist = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetType(mist, 2)
  VELT_PARTICLE_EMITTER_SetPosition1(mist, -100.0, 330.0)
  VELT_PARTICLE_EMITTER_SetPosition2(mist, 2.0 * ROOM_WIDTH + 100, 400.0)
  VELT_PARTICLE_EMITTER_SetTexture(mist, smoke)
  VELT_PARTICLE_EMITTER_SetChannelID(mist, 0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(mist, 10.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(mist, 1)
  VELT_PARTICLE_EMITTER_SetLife(mist, 1.0)  -- emission needs a life above 0; NoTimeOut keeps it there
  VELT_PARTICLE_EMITTER_SetParticleLife(mist, 5.0)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(mist, 2.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(mist, -15.0, -2.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(mist, 10.0, 4.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(mist, -25.0, -4.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(mist, 120.0)
  VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(mist, 60.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(mist, 200.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(mist, 50.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(mist, 70.0)
  VELT_PARTICLE_EMITTER_SetStartColour(mist, 140, 150, 170, 0)
  VELT_PARTICLE_EMITTER_SetEndColour(mist, 140, 150, 170, 60)
  VELT_PARTICLE_EMITTER_SetEndColour_Deviation(mist, 0, 0, 0, 60)
  VELT_PARTICLE_EMITTER_Start(mist)
  VELT_PARTICLE_EMITTER_Evolve(mist, 5.0)
end

function repeatedly_execute()
  if not ready and host.frame >= 1 then
    setup()
    ready = true
  end
  -- Pan from the left end of the street to the right end and back.
  local t = host.frame / scene.frames
  local x = (ROOM_WIDTH - 640) * (1 - math.cos(2 * math.pi * t)) / 2
  host.viewport(math.floor(x + 0.5), 0)
end
