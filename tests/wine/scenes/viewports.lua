-- The engine's cameras around the plug-in: a 320x240 game whose room
-- (room.tga, 352 pixels wide) is seen through two room viewports side by
-- side, the right one looking further into the room; then through one
-- zoomed camera, a shaken screen, a viewport that is not at the screen's
-- corner, and (in 4.0) a turned camera. A sprite (channel 1) and an emitter
-- (channel 0) are pinned to one room spot, placed at it plus the viewport as
-- the manual says; a sprite in channel 4 stays on the screen. Every viewport
-- that shows the spot must show them on it, as the room's object there.
scene = { size = {320, 240}, fps = 40, frames = 30, native = {320, 240} }

local spotX, spotY = 200, 100  -- the object's centre; the pinned sprite and glow lie 40 pixels right of it
local pinned, onScreen, glow

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
  host.background("room.tga")
  host.objects("objects.tga", spotX - 32, spotY - 32)
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  pinned = VELT_SPRITE_Create()
  VELT_SPRITE_SetTexture(pinned, checker)
  VELT_SPRITE_SetChannelID(pinned, 1)
  VELT_SPRITE_SetWidth(pinned, 24.0)
  VELT_SPRITE_SetHeight(pinned, 24.0)
  VELT_SPRITE_SetPivot(pinned, 12.0, 12.0)
  VELT_SPRITE_SetColour_1(pinned, 255, 255, 255, 255)
  onScreen = VELT_SPRITE_Create()
  VELT_SPRITE_SetTexture(onScreen, checker)
  VELT_SPRITE_SetChannelID(onScreen, 4)
  VELT_SPRITE_SetPosition(onScreen, 8.0, 8.0)
  VELT_SPRITE_SetWidth(onScreen, 32.0)
  VELT_SPRITE_SetHeight(onScreen, 32.0)
  VELT_SPRITE_SetColour_1(onScreen, 255, 255, 255, 255)
  glow = VELT_PARTICLE_EMITTER_Create(40)
  VELT_PARTICLE_EMITTER_SetTexture(glow, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Dust.tga"))
  VELT_PARTICLE_EMITTER_SetBlendMode(glow, 1)
  VELT_PARTICLE_EMITTER_SetChannelID(glow, 0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(glow, 40)
  VELT_PARTICLE_EMITTER_SetParticleLife(glow, 0.4)
  VELT_PARTICLE_EMITTER_SetStartWidth(glow, 20.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(glow, 20.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(glow, 20.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(glow, 20.0)
  VELT_PARTICLE_EMITTER_SetStartColour(glow, 255, 200, 80, 200)
  VELT_PARTICLE_EMITTER_SetEndColour(glow, 255, 80, 20, 0)
  VELT_PARTICLE_EMITTER_SetLife(glow, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(glow, 1)
  VELT_PARTICLE_EMITTER_Start(glow)
end

-- What the engine shows, frame by frame.
local function cameras(frame)
  if frame < 8 then
    return {{x = 0, y = 0, w = 160, h = 240, camera_x = 100, camera_y = 0},
            {x = 160, y = 0, w = 160, h = 240, camera_x = 150, camera_y = 0}}
  elseif frame < 14 then
    return {{x = 0, y = 0, w = 320, h = 240, camera_x = 120, camera_y = 40, zoom = 2}}
  elseif frame < 20 then
    host.shake(6)
    return {{x = 0, y = 0, w = 320, h = 240, camera_x = 20, camera_y = 0}}
  elseif frame < 25 then
    host.shake(0)
    return {{x = 40, y = 30, w = 240, h = 180, camera_x = 80, camera_y = 20}}
  end
  return {{x = 0, y = 0, w = 320, h = 240, camera_x = 40, camera_y = 0, rotation = 90}}
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  local views = cameras(host.frame)
  host.viewports(views)
  if not pinned then return end
  -- The viewport the plug-in reads this frame (GetViewportX/Y: the first
  -- camera, or 0 where the engine has no such function): the viewports set
  -- now take effect at the next frame, as the engine's cameras do.
  local vx, vy = host.viewport()
  if host.engine == "4.0" then vx, vy = 0, 0 end  -- 4.0 has no GetViewportX: positions are the room's
  VELT_SPRITE_SetPosition(pinned, spotX + 40 - vx, spotY - vy)
  VELT_SPRITE_AddToDrawList(pinned)
  VELT_SPRITE_AddToDrawList(onScreen)
  VELT_PARTICLE_EMITTER_SetPosition1(glow, spotX + 40 + vx, spotY + 30 + vy)
end
