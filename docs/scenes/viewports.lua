-- Two room viewports side by side, as a split screen or a picture-in-picture
-- camera makes them (AGS 3.5 and later): a room of 480 x 120 (viewports_room.png,
-- a gradient sky, hills, a floor and fence posts every 40 pixels) with a torch
-- (viewports_torch.png, one of the room's objects) at room x 200. The left
-- viewport's camera looks at room x 120 to 280; the right one's is zoomed 2x
-- on room x 160 to 240, 30 lines down. Each draws channels 0 to 2 through its
-- own camera: the torch's flame (an emitter, channel 1) shows on the torch in
-- both, twice as large on the right; the turned square (a sprite, channel 0)
-- at room point (250, 90) is outside the right camera and shows only on the
-- left. The plate along the bottom (channel 4) is in screen coordinates and
-- lies across both viewports.
scene = { size = {320, 120}, fps = 40, frames = 20, native = {320, 120} }

local TORCH_X, FLAME_Y = 200.0, 56.0
local flame, square, plate

function game_start()
  VELT_GRAPHICS_Initialise(320, 120)
  host.background("viewports_room.png")
  host.objects("viewports_torch.png", TORCH_X - 6, FLAME_Y + 2)
  host.viewports({{x = 0, y = 0, w = 160, h = 120, camera_x = 120, camera_y = 0},
                  {x = 160, y = 0, w = 160, h = 120, camera_x = 160, camera_y = 30, zoom = 2}})
end

local function setup()
  flame = VELT_PARTICLE_EMITTER_Create(60)
  VELT_PARTICLE_EMITTER_SetTexture(flame, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient2.tga"))
  VELT_PARTICLE_EMITTER_SetBlendMode(flame, 1)
  VELT_PARTICLE_EMITTER_SetChannelID(flame, 1)
  VELT_PARTICLE_EMITTER_SetLife(flame, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(flame, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(flame, 60.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(flame, 0.5)
  VELT_PARTICLE_EMITTER_SetStartVelocity(flame, -4.0, -36.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(flame, 8.0, 10.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(flame, -4.0, -36.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(flame, 8.0, 10.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(flame, 12.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(flame, 12.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(flame, 3.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(flame, 3.0)
  VELT_PARTICLE_EMITTER_SetStartColour(flame, 255, 190, 80, 230)
  VELT_PARTICLE_EMITTER_SetEndColour(flame, 255, 60, 10, 0)
  VELT_PARTICLE_EMITTER_Start(flame)

  square = VELT_SPRITE_Create()
  VELT_SPRITE_SetChannelID(square, 0)
  VELT_SPRITE_SetWidth(square, 16.0)
  VELT_SPRITE_SetHeight(square, 16.0)
  VELT_SPRITE_SetPivot(square, 8.0, 8.0)
  VELT_SPRITE_SetAngle(square, 45.0)
  VELT_SPRITE_SetColour_1(square, 120, 220, 255, 255)

  plate = VELT_SPRITE_Create()
  VELT_SPRITE_SetChannelID(plate, 4)
  VELT_SPRITE_SetPosition(plate, 8.0, 104.0)
  VELT_SPRITE_SetWidth(plate, 304.0)
  VELT_SPRITE_SetHeight(plate, 12.0)
  VELT_SPRITE_SetColour_1(plate, 60, 76, 116, 220)
end

function repeatedly_execute()
  if host.frame < 1 then return end
  if not flame then setup() end
  -- The viewport the plug-in reads (GetViewportX/Y: the first camera's).
  local vx, vy = host.viewport()
  -- Pinned to room points: an emitter at the room point plus the viewport,
  -- a sprite at the room point less it.
  VELT_PARTICLE_EMITTER_SetPosition1(flame, TORCH_X + vx, FLAME_Y + vy)
  VELT_SPRITE_SetPosition(square, 250.0 - vx, 90.0 - vy)
  VELT_SPRITE_AddToDrawList(square)
  VELT_SPRITE_AddToDrawList(plate)
end
