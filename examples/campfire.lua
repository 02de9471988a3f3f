-- Campfire: a fire in a night clearing, four emitters over a background.
--   smoke   soft grey puffs that rise, widen and fade (alpha blending, channel 1)
--   flames  short-lived orange puffs, additive so they glow (channel 2)
--   sparks  small bright specks thrown up fast, additive too (channel 2)
--   dust    a slow drift of dim motes across the whole clearing (channel 0)
-- The game is 640x400 native, letterboxed into a 640x480 back buffer, so the
-- plug-in's scale is 1 and its letterbox band 40 lines: a point at native
-- (x, y) is drawn at back-buffer (x, y + 40).
-- Run: agsfx run examples/campfire.lua --sheet
-- The same as a room script of an AGS game: examples/ags/campfire_room.asc.
scene = { size = {640, 480}, fps = 40, frames = 200, native = {640, 400} }

local FIRE_X, FIRE_Y = 320.0, 355.0  -- native pixels, the middle of the stone ring
local ready = false

function game_start()
  VELT_GRAPHICS_Initialise(640, 400)
  host.background("campfire_night.png")
end

-- Emitters and textures need the Direct3D device, which the plug-in
-- receives at the first pre-screen-draw event; so set up on the next frame.
local function setup()
  local smokeTexture = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")
  local dustTexture = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Dust.tga")

  local smoke = VELT_PARTICLE_EMITTER_Create(300)
  VELT_PARTICLE_EMITTER_SetType(smoke, 1)                      -- a line along the fire
  VELT_PARTICLE_EMITTER_SetPosition1(smoke, FIRE_X - 18, FIRE_Y - 6)
  VELT_PARTICLE_EMITTER_SetPosition2(smoke, FIRE_X + 18, FIRE_Y - 6)
  VELT_PARTICLE_EMITTER_SetTexture(smoke, smokeTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(smoke, 1)
  VELT_PARTICLE_EMITTER_SetBlendMode(smoke, 0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(smoke, 20.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(smoke, 1)
  VELT_PARTICLE_EMITTER_SetLife(smoke, 1.0)  -- emission needs a life above 0; NoTimeOut keeps it there
  VELT_PARTICLE_EMITTER_SetParticleLife(smoke, 3.0)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(smoke, 1.5)
  VELT_PARTICLE_EMITTER_SetStartVelocity(smoke, -10.0, -60.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(smoke, 20.0, 20.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(smoke, 10.0, -30.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(smoke, 20.0, 10.0)
  VELT_PARTICLE_EMITTER_SetForce(smoke, 8.0, 0.0)                   -- a light breeze
  VELT_PARTICLE_EMITTER_SetStartWidth(smoke, 24.0)
  VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(smoke, 10.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(smoke, 80.0)
  VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(smoke, 30.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(smoke, 24.0)
  VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(smoke, 10.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(smoke, 80.0)
  VELT_PARTICLE_EMITTER_SetEndHeight_Deviation(smoke, 30.0)
  VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(smoke, 360.0)
  VELT_PARTICLE_EMITTER_SetRotation(smoke, -20.0)
  VELT_PARTICLE_EMITTER_SetRotation_Deviation(smoke, 40.0)
  VELT_PARTICLE_EMITTER_SetStartColour(smoke, 120, 110, 100, 150)
  VELT_PARTICLE_EMITTER_SetStartColour_Deviation(smoke, 20, 20, 20, 40)
  VELT_PARTICLE_EMITTER_SetEndColour(smoke, 60, 60, 70, 0)
  VELT_PARTICLE_EMITTER_Start(smoke)
  VELT_PARTICLE_EMITTER_Evolve(smoke, 3.0)                      -- already smoking at frame 1

  local flames = VELT_PARTICLE_EMITTER_Create(120)
  VELT_PARTICLE_EMITTER_SetType(flames, 1)                     -- tongues along the logs
  VELT_PARTICLE_EMITTER_SetPosition1(flames, FIRE_X - 14, FIRE_Y)
  VELT_PARTICLE_EMITTER_SetPosition2(flames, FIRE_X + 14, FIRE_Y)
  VELT_PARTICLE_EMITTER_SetTexture(flames, smokeTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(flames, 2)
  VELT_PARTICLE_EMITTER_SetBlendMode(flames, 1)                 -- additive: the fire glows
  VELT_PARTICLE_EMITTER_SetEmittionRate(flames, 60.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(flames, 1)
  VELT_PARTICLE_EMITTER_SetLife(flames, 1.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(flames, 0.5)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(flames, 0.4)
  VELT_PARTICLE_EMITTER_SetStartVelocity(flames, -8.0, -70.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(flames, 16.0, 30.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(flames, 0.0, -110.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(flames, 30.0)
  VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(flames, 10.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(flames, 10.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(flames, 36.0)
  VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(flames, 10.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(flames, 14.0)
  VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(flames, 360.0)
  VELT_PARTICLE_EMITTER_SetStartColour(flames, 255, 110, 20, 140)
  VELT_PARTICLE_EMITTER_SetStartColour_Deviation(flames, 0, 50, 20, 50)
  VELT_PARTICLE_EMITTER_SetEndColour(flames, 200, 40, 0, 0)
  VELT_PARTICLE_EMITTER_Start(flames)
  VELT_PARTICLE_EMITTER_Evolve(flames, 1.0)

  local sparks = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetType(sparks, 0)                      -- one point, the heart of the fire
  VELT_PARTICLE_EMITTER_SetPosition1(sparks, FIRE_X, FIRE_Y)
  VELT_PARTICLE_EMITTER_SetTexture(sparks, dustTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(sparks, 2)
  VELT_PARTICLE_EMITTER_SetBlendMode(sparks, 1)                 -- additive
  VELT_PARTICLE_EMITTER_SetEmittionRate(sparks, 25.0)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(sparks, 2)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(sparks, 1)
  VELT_PARTICLE_EMITTER_SetLife(sparks, 1.0)  -- emission needs a life above 0; NoTimeOut keeps it there
  VELT_PARTICLE_EMITTER_SetParticleLife(sparks, 0.8)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(sparks, 0.8)
  VELT_PARTICLE_EMITTER_SetStartVelocity(sparks, -60.0, -220.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(sparks, 120.0, 120.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(sparks, -20.0, -40.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(sparks, 40.0, 40.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(sparks, 18.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(sparks, 6.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(sparks, 18.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(sparks, 6.0)
  VELT_PARTICLE_EMITTER_SetStartColour(sparks, 255, 190, 80, 255)
  VELT_PARTICLE_EMITTER_SetStartColour_Deviation(sparks, 0, 60, 60, 0)
  VELT_PARTICLE_EMITTER_SetEndColour(sparks, 255, 60, 0, 0)
  VELT_PARTICLE_EMITTER_Start(sparks)

  local dust = VELT_PARTICLE_EMITTER_Create(120)
  VELT_PARTICLE_EMITTER_SetType(dust, 2)                        -- the whole clearing
  VELT_PARTICLE_EMITTER_SetPosition1(dust, 0.0, 180.0)
  VELT_PARTICLE_EMITTER_SetPosition2(dust, 640.0, 400.0)
  VELT_PARTICLE_EMITTER_SetTexture(dust, dustTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(dust, 0)
  VELT_PARTICLE_EMITTER_SetBlendMode(dust, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(dust, 12.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(dust, 1)
  VELT_PARTICLE_EMITTER_SetLife(dust, 1.0)  -- emission needs a life above 0; NoTimeOut keeps it there
  VELT_PARTICLE_EMITTER_SetParticleLife(dust, 6.0)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(dust, 3.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(dust, 5.0, -4.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(dust, 10.0, 8.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(dust, 12.0, -8.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(dust, 14.0)
  VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(dust, 4.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(dust, 14.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(dust, 14.0)
  VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(dust, 4.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(dust, 14.0)
  VELT_PARTICLE_EMITTER_SetStartColour(dust, 200, 180, 140, 0)
  VELT_PARTICLE_EMITTER_SetStartColour_Deviation(dust, 40, 40, 40, 0)
  VELT_PARTICLE_EMITTER_SetEndColour(dust, 200, 180, 140, 140)
  VELT_PARTICLE_EMITTER_Start(dust)
  VELT_PARTICLE_EMITTER_Evolve(dust, 6.0)
end

function repeatedly_execute()
  if not ready and host.frame >= 1 then
    setup()
    ready = true
  end
end
