-- The engine resets its device when the player resizes the window or
-- switches to or from full screen: a 320x240 game whose back buffer grows
-- from 640x480 to 800x600 at frame 6 and shrinks to 480x360 at frame 12.
-- Sprites set once (channels 1 and 4) and added again every frame, and a
-- point emitter of rising sparks (channel 2), must stay where the game's
-- picture puts them, in every mode: a native target stretched onto the new
-- back buffer, or at screen resolution a picture of a new scale.
scene = { size = {640, 480}, fps = 40, frames = 18, native = {320, 240} }

local sprites = {}

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
  host.background("room.tga")
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  for i, channel in ipairs({1, 4}) do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, checker)
    VELT_SPRITE_SetChannelID(s, channel)
    VELT_SPRITE_SetPosition(s, 60.0 + i * 90.0, 80.0)
    VELT_SPRITE_SetWidth(s, 40.0)
    VELT_SPRITE_SetHeight(s, 40.0)
    VELT_SPRITE_SetPivot(s, 20.0, 20.0)
    VELT_SPRITE_SetAngle(s, 15.0 * i)
    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
    sprites[#sprites + 1] = s
  end
  local sparks = VELT_PARTICLE_EMITTER_Create(60)
  VELT_PARTICLE_EMITTER_SetTexture(sparks, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Dust.tga"))
  VELT_PARTICLE_EMITTER_SetBlendMode(sparks, 1)
  VELT_PARTICLE_EMITTER_SetChannelID(sparks, 2)
  VELT_PARTICLE_EMITTER_SetPosition1(sparks, 160.0, 200.0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(sparks, 60)
  VELT_PARTICLE_EMITTER_SetParticleLife(sparks, 0.4)
  VELT_PARTICLE_EMITTER_SetStartVelocity(sparks, 0.0, -120.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(sparks, 0.0, -120.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(sparks, 12.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(sparks, 12.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(sparks, 4.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(sparks, 4.0)
  VELT_PARTICLE_EMITTER_SetStartColour(sparks, 255, 220, 120, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(sparks, 255, 80, 20, 0)
  VELT_PARTICLE_EMITTER_SetLife(sparks, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(sparks, 1)
  VELT_PARTICLE_EMITTER_Start(sparks)
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  if host.frame == 5 then host.resize(800, 600) end
  if host.frame == 11 then host.resize(480, 360) end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
