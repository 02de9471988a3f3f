-- The engine's own fade and its rooms around the plug-in: while the screen
-- is faded out (frames 5 to 8) the engine raises only the post-screen draw
-- and covers the frame in black, so nothing of the plug-in shows and its
-- emitters do not step; without a room (frames 11 and 12) it raises no
-- drawing event at all; the room entered at frame 13 brings everything
-- back. Sprites in channels 1, 4 and 7 and an additive emitter (channel 0).
scene = { size = {320, 240}, fps = 40, frames = 16, native = {320, 240} }

local sprites = {}

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
  host.background("room.tga")
  host.gui("gui.tga", 0, 200)
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  for i, channel in ipairs({1, 4, 7}) do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, checker)
    VELT_SPRITE_SetChannelID(s, channel)
    VELT_SPRITE_SetPosition(s, 20.0 + i * 70.0, 60.0 + i * 30.0)
    VELT_SPRITE_SetWidth(s, 40.0)
    VELT_SPRITE_SetHeight(s, 40.0)
    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
    sprites[#sprites + 1] = s
  end
  local glow = VELT_PARTICLE_EMITTER_Create(80)
  VELT_PARTICLE_EMITTER_SetTexture(glow, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga"))
  VELT_PARTICLE_EMITTER_SetBlendMode(glow, 1)
  VELT_PARTICLE_EMITTER_SetChannelID(glow, 0)
  VELT_PARTICLE_EMITTER_SetType(glow, 1)
  VELT_PARTICLE_EMITTER_SetPosition1(glow, 40.0, 180.0)
  VELT_PARTICLE_EMITTER_SetPosition2(glow, 280.0, 180.0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(glow, 40)
  VELT_PARTICLE_EMITTER_SetParticleLife(glow, 0.5)
  VELT_PARTICLE_EMITTER_SetStartVelocity(glow, 0.0, -60.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(glow, 0.0, -60.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(glow, 24.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(glow, 24.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(glow, 24.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(glow, 24.0)
  VELT_PARTICLE_EMITTER_SetStartColour(glow, 120, 160, 255, 160)
  VELT_PARTICLE_EMITTER_SetEndColour(glow, 60, 80, 255, 0)
  VELT_PARTICLE_EMITTER_SetLife(glow, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(glow, 1)
  VELT_PARTICLE_EMITTER_Start(glow)
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  if host.frame == 4 then host.fade_screen(true) end
  if host.frame == 8 then host.fade_screen(false) end
  if host.frame == 10 then host.unload_room() end
  if host.frame == 12 then host.enter_room(2) end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
end
