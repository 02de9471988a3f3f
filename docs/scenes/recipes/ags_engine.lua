-- The AGS engine's side of a game, for AGS Script translated to Lua by
-- `pgfx_ags_check --lua`: the engine functions and objects the manual's
-- recipes call, and a game loop that calls the scripts' functions in the
-- engine's order. A scene sets its `scene` table, loads this file and calls
-- ags_game{...}:
--
--   global   the global script (a translated .asc file)
--   rooms    [n] = { script = translated room script or nil, background = image,
--                    player = {x, y} where the player stands }
--   camera   function(frame) giving the viewport x, y of that frame (the room scrolls)
--   actions  [frame] = the name of a room-script function the player triggers then
--            (an interaction such as "hDoor_Interact"), run as a blocking action
--
-- Each frame: the global script's repeatedly_execute_always, then the room's;
-- then, unless a blocking action is running, repeatedly_execute and the room's
-- room_RepExec, and the frame's action. A blocking action runs until its Wait;
-- the frames go on meanwhile. A room change (player.ChangeRoom) happens when
-- the action that asked for it has ended: on_event(eEventLeaveRoom), room_Leave,
-- the new room's background, room_Load, AGSE_ENTERROOM,
-- on_event(eEventEnterRoomBeforeFadein).

local native_w, native_h = scene.native[1], scene.native[2]

function IntToFloat(value) return value + 0.0 end

eRoundDown, eRoundNearest, eRoundUp = 0, 1, 2
function FloatToInt(value, direction)
  if direction == eRoundNearest then
    return value < 0 and -math.floor(-value + 0.5) or math.floor(value + 0.5)
  elseif direction == eRoundUp then
    return math.ceil(value)
  end
  return math.floor(value)
end

function Random(max) return math.random(0, max) end
function GetViewportX() return (host.viewport()) end
function GetViewportY() return select(2, host.viewport()) end
function GetGameSpeed() return math.floor(scene.fps) end

Maths = {
  Pi = math.pi,
  Sin = math.sin, Cos = math.cos, Tan = math.tan,
  ArcSin = math.asin, ArcCos = math.acos, ArcTan = math.atan,
  ArcTan2 = function(y, x) return math.atan(y, x) end,
  Sqrt = math.sqrt, Exp = math.exp, Log = math.log,
  Log10 = function(v) return math.log(v, 10) end,
  RaiseToPower = function(b, e) return b ^ e end,
  DegreesToRadians = function(d) return d * math.pi / 180.0 end,
  RadiansToDegrees = function(r) return r * 180.0 / math.pi end,
}

System = { ViewportWidth = native_w, ViewportHeight = native_h, ScreenWidth = native_w, ScreenHeight = native_h }
Screen = { Width = native_w, Height = native_h }
Room = { Width = native_w, Height = native_h }
Game = { Camera = setmetatable({}, { __index = function(_, key)
  local x, y = host.viewport()
  return ({ X = x, Y = y, Width = native_w, Height = native_h })[key]
end }) }

eTransitionFadeOutAndIn, eTransitionInstant, eTransitionDissolve, eTransitionBoxout, eTransitionCrossfade = 0, 1, 2, 3, 4
function SetNextScreenTransition(style) end  -- the stand-in changes rooms without a transition of its own
function SetScreenTransition(style) end

eEventLeaveRoom, eEventEnterRoomBeforeFadein = 1, 2

local pending_room
player = { x = 0, y = 0 }
function player.ChangeRoom(room, x, y) pending_room = { room, x, y } end

function Wait(frames)
  if not coroutine.isyieldable() then error("Wait outside a blocking action (the stand-in runs actions so)", 2) end
  coroutine.yield(frames)
end

function ags_game(game)
  local global = dofile(game.global)
  local loaded = {}
  local current, room
  local action, waiting

  local function call(script, name, ...)
    local f = script and script[name]
    if f then return f(...) end
  end

  local function enter(n, x, y)
    if room then
      call(global, "on_event", eEventLeaveRoom, current)
      call(room, "room_Leave")
    end
    local r = game.rooms[n] or error("ags_game: no room " .. tostring(n))
    -- A room script keeps its variables between visits, as the engine keeps them.
    if not loaded[n] then loaded[n] = r.script and dofile(r.script) or {} end
    current, room = n, loaded[n]
    host.background(r.background)
    local at = r.player or {}
    player.x, player.y = x or at[1] or 0, y or at[2] or 0
    call(room, "room_Load")
    host.enter_room(n)
    call(global, "on_event", eEventEnterRoomBeforeFadein, n)
  end

  local function run(resume_with)
    local ok, result = coroutine.resume(action, resume_with)
    if not ok then error(result, 0) end
    if coroutine.status(action) == "dead" then action, waiting = nil, nil
    else waiting = result end
  end

  function game_start()
    call(global, "game_start")
  end

  function repeatedly_execute()
    if not current then enter(1) end
    if game.camera then host.viewport(game.camera(host.frame + 1)) end  -- the next frame's viewport
    call(global, "repeatedly_execute_always")
    call(room, "repeatedly_execute_always")
    if action then
      waiting = waiting - 1
      if waiting <= 0 then run() end
    else
      call(global, "repeatedly_execute")
      call(room, "room_RepExec")
      local name = game.actions and game.actions[host.frame]
      if name then
        local f = room[name] or error("ags_game: the room script has no function " .. name)
        action = coroutine.create(f)
        run()
      end
    end
    if not action and pending_room then
      local to = pending_room
      pending_room = nil
      enter(to[1], to[2], to[3])
    end
  end
end
