-- The engine's own layers around the plug-in's passes, in a scrolling room
-- of a 320x240 game: the room background, the room's objects (after
-- AGSE_PRESCREENDRAW, scrolling with the room) and a translucent GUI strip
-- (after AGSE_PREGUIDRAW, fixed on screen). Sprites lie in each pass: under
-- the objects (channel 1), between objects and GUI (channel 4) and over the
-- GUI (channel 7); a darkening emitter rises through them, and the plain
-- fade covers everything from frame 8.
scene = { size = {320, 240}, fps = 40, frames = 14, native = {320, 240} }

local sprites = {}

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
  host.background("room.tga")
  host.objects("objects.tga", 120, 90)
  host.gui("gui.tga", 0, 200)
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  for i, channel in ipairs({1, 4, 7}) do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, checker)
    VELT_SPRITE_SetChannelID(s, channel)
    VELT_SPRITE_SetPosition(s, 40 + i * 70, 60 + i * 40)
    VELT_SPRITE_SetWidth(s, 56)
    VELT_SPRITE_SetHeight(s, 56)
    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 200)
    sprites[#sprites + 1] = s
  end
  local dust = VELT_PARTICLE_EMITTER_Create(60)
  VELT_PARTICLE_EMITTER_SetType(dust, 2)
  VELT_PARTICLE_EMITTER_SetPosition1(dust, 60, 180)
  VELT_PARTICLE_EMITTER_SetPosition2(dust, 260, 220)
  VELT_PARTICLE_EMITTER_SetTexture(dust, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Dust.tga"))
  VELT_PARTICLE_EMITTER_SetBlendMode(dust, 2)
  VELT_PARTICLE_EMITTER_SetChannelID(dust, 5)
  VELT_PARTICLE_EMITTER_SetEmittionRate(dust, 30)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(dust, 1)
  VELT_PARTICLE_EMITTER_SetParticleLife(dust, 1.5)
  VELT_PARTICLE_EMITTER_SetStartVelocity(dust, 0, -60)
  VELT_PARTICLE_EMITTER_SetStartWidth(dust, 24)
  VELT_PARTICLE_EMITTER_SetStartHeight(dust, 24)
  VELT_PARTICLE_EMITTER_SetEndWidth(dust, 40)
  VELT_PARTICLE_EMITTER_SetEndHeight(dust, 40)
  VELT_PARTICLE_EMITTER_SetStartColour(dust, 120, 90, 60, 160)
  VELT_PARTICLE_EMITTER_SetEndColour(dust, 200, 160, 120, 40)
  VELT_PARTICLE_EMITTER_Start(dust)
  VELT_PARTICLE_EMITTER_Evolve(dust, 1.0)
end

function repeatedly_execute()
  host.viewport(host.frame * 2, 0)
  if host.frame == 1 then setup() end
  if host.frame == 8 then VELT_GRAPHICS_FullScreenFadeOut(5) end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
