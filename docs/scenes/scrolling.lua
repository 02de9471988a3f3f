-- Scrolling rooms: a room twice as wide as the screen (480 native pixels,
-- drawn here with sprites: a floor and two lamp posts), the viewport moving
-- 2 pixels a frame from 0 to 40. Each lamp has a glow emitter. The left glow
-- is placed every frame at its lamp's room position plus the viewport, and
-- stays on its lamp. The right glow was placed once; emitters are drawn at
-- their position minus twice the viewport, so on screen it moved 80 pixels
-- left while the room moved 40, and now hangs 40 pixels left of its lamp.
-- Sprites are placed at room position minus the viewport.
scene = { size = {240, 120}, fps = 40, frames = 22, native = {240, 120} }

local LEFT_LAMP, RIGHT_LAMP, LAMP_Y = 80.0, 200.0, 40.0
local pinned, loose
local room = {}

local function glow(x)
  local e = VELT_PARTICLE_EMITTER_Create(100)
  VELT_PARTICLE_EMITTER_SetPosition1(e, x, LAMP_Y)
  VELT_PARTICLE_EMITTER_SetTexture(e, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient2.tga"))
  VELT_PARTICLE_EMITTER_SetBlendMode(e, 1)
  VELT_PARTICLE_EMITTER_SetChannelID(e, 1)
  VELT_PARTICLE_EMITTER_SetLife(e, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 40.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 0.3)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 24.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 24.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 24.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 24.0)
  VELT_PARTICLE_EMITTER_SetStartColour(e, 255, 200, 90, 120)
  VELT_PARTICLE_EMITTER_SetEndColour(e, 255, 200, 90, 120)
  VELT_PARTICLE_EMITTER_Start(e)
  return e
end

local function part(x, y, w, h, r, g, b)
  local s = VELT_SPRITE_Create()
  VELT_SPRITE_SetWidth(s, w)
  VELT_SPRITE_SetHeight(s, h)
  VELT_SPRITE_SetColour_1(s, r, g, b, 255)
  room[#room + 1] = {s = s, x = x, y = y}
end

function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  if host.frame < 1 then return end
  local vx = math.min(2 * (host.frame - 1), 40)
  host.viewport(vx, 0)            -- from the next frame on
  vx = host.viewport()            -- the viewport of this frame
  if not pinned then
    pinned = glow(LEFT_LAMP)
    loose = glow(RIGHT_LAMP)
    part(0.0, 100.0, 480.0, 20.0, 70, 60, 50)         -- the floor
    for x = 0.0, 480.0, 40.0 do part(x, 100.0, 1.0, 20.0, 40, 35, 30) end
    part(LEFT_LAMP - 2, LAMP_Y, 4.0, 60.0, 150, 150, 160)  -- the posts
    part(RIGHT_LAMP - 2, LAMP_Y, 4.0, 60.0, 150, 150, 160)
  end
  VELT_PARTICLE_EMITTER_SetPosition1(pinned, LEFT_LAMP + vx, LAMP_Y)
  for _, p in ipairs(room) do
    VELT_SPRITE_SetPosition(p.s, p.x - vx, p.y)
    VELT_SPRITE_AddToDrawList(p.s)
  end
end
