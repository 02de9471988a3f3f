-- A game's life beyond one picture: a room change (AGSE_ENTERROOM, the room
-- memories, sprites reset for the new room), a texture released while
-- sprites still use it, drawing switched off and on, a channel given more
-- quads than it holds, an out-of-range filter flag, and the engine shut down
-- two frames before the end. The results of the queries the scene makes are
-- compared between the two builds as well as the frames.
scene = { size = {320, 240}, fps = 40, frames = 16 }

local checker, ramp
local sprites = {}

local function sprite(texture, channel, x, y, w, h)
  local s = VELT_SPRITE_Create()
  VELT_SPRITE_SetTexture(s, texture)
  VELT_SPRITE_SetChannelID(s, channel)
  VELT_SPRITE_SetPosition(s, x, y)
  VELT_SPRITE_SetWidth(s, w)
  VELT_SPRITE_SetHeight(s, h)
  VELT_SPRITE_SetColour_1(s, 255, 255, 255, 220)
  sprites[#sprites + 1] = s
  return s
end

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
end

function on_enter_room(n)
  print("room changed", VELT_HasGameRoomChanged(n), VELT_HasGameRoomChanged_SecondTest(n))
  VELT_SPRITE_ResetForNewRoom()
  sprites = {}
  for i = 0, 54 do
    -- 55 quads for channel 4: the last five do not fit.
    sprite(ramp, 4, (i % 11) * 29, 120 + (i // 11) * 22, 25, 20)
  end
end

function repeatedly_execute()
  local f = host.frame
  if f == 1 then
    checker = VELT_TEXTURE_Load("checker.tga")
    ramp = VELT_TEXTURE_Load("ramp.tga")
    print("sizes", VELT_TEXTURE_GetWidth(checker), VELT_TEXTURE_GetHeight(ramp), VELT_TEXTURE_GetWidth(0))
    VELT_HasGameRoomChanged(1)
    VELT_GRAPHICS_SetAnisotropicFilter(5)
    sprite(checker, 1, 10, 10, 100, 100)
    sprite(checker, 6, 120, 30, 40, 40)
    sprite(0, 3, 200, 20, 60, 60)
  end
  if f == 4 then host.enter_room(2) end
  if f == 7 then VELT_TEXTURE_Release(ramp) end
  if f == 9 then VELT_GRAPHICS_Enable(false) end
  if f == 11 then VELT_GRAPHICS_Enable(true) end
  if f == 13 then host.shutdown() end
  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end
  if f == 1 or f == 12 then print("changed", VELT_HasGameRoomChanged(2), VELT_HasGameRoomChanged_SecondTest(2)) end
end
