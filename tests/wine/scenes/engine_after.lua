-- Everything that changes the device's state in each of the three drawing
-- passes, for the check that the engine's own sprites drawn after each pass
-- come out as without the plug-in: sprites of the three blend modes in all
-- nine channels, textured and not, an emitter in each pass (alpha, additive,
-- darkening), point sampling from frame 6, and both fades from frame 3.
scene = { size = {320, 240}, fps = 40, frames = 12 }

local sprites = {}

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
end

local function emitter(texture, channel, blend, x, y)
  local e = VELT_PARTICLE_EMITTER_Create(80)
  VELT_PARTICLE_EMITTER_SetType(e, 0)
  VELT_PARTICLE_EMITTER_SetPosition1(e, x, y)
  VELT_PARTICLE_EMITTER_SetTexture(e, texture)
  VELT_PARTICLE_EMITTER_SetBlendMode(e, blend)
  VELT_PARTICLE_EMITTER_SetChannelID(e, channel)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 40)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(e, 2)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1)
  VELT_PARTICLE_EMITTER_SetLife(e, 10)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 1.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(e, -30, -60)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(e, 60, 30)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 16)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 16)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 32)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 32)
  VELT_PARTICLE_EMITTER_SetRotation(e, 90)
  VELT_PARTICLE_EMITTER_SetStartColour(e, 255, 180, 90, 220)
  VELT_PARTICLE_EMITTER_SetEndColour(e, 90, 120, 255, 40)
  VELT_PARTICLE_EMITTER_Start(e)
  VELT_PARTICLE_EMITTER_Evolve(e, 0.5)
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  local smoke = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")
  for channel = 0, 8 do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, channel % 4 == 3 and 0 or checker)
    VELT_SPRITE_SetChannelID(s, channel)
    VELT_SPRITE_SetBlendMode(s, channel % 3)
    VELT_SPRITE_SetPosition(s, 10 + channel * 33, 40 + (channel % 3) * 60)
    VELT_SPRITE_SetWidth(s, 40)
    VELT_SPRITE_SetHeight(s, 100)
    VELT_SPRITE_SetColour_1(s, 255, 200 - channel * 20, 80 + channel * 20, 200)
    sprites[#sprites + 1] = s
  end
  emitter(smoke, 1, 0, 80, 200)
  emitter(smoke, 4, 1, 160, 200)
  emitter(checker, 7, 2, 240, 200)
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  if host.frame == 3 then
    VELT_GRAPHICS_FullScreenFadeOut(6)
    VELT_GRAPHICS_FullScreenFadeOut_2(6, 0, 120, 200, 160, 3, 2.0, 9.0, "DATA\\TEXTURES\\TGA\\Smoke.tga")
  end
  if host.frame == 6 then VELT_GRAPHICS_SetAnisotropicFilter(0) end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
