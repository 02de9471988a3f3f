-- examples/ags/GlobalScript.asc, translated from AGS Script by pgfx_ags_check --lua; do not edit.
local function ags_div(a, b)  -- int division truncates toward zero
  local q = a // b
  if q < 0 and q * b ~= a then q = q + 1 end
  return q
end
local function ags_truth(v) return v ~= nil and v ~= false and v ~= 0 end
local function ags_int(b) if b then return 1 else return 0 end end
local function ags_array(n, value)
  local a = {}
  for i = 0, n - 1 do a[i] = value end
  return a
end
local game_start, repeatedly_execute_always, on_event

game_start = function()
  VELT_GRAPHICS_Initialise(640, 400)
end

repeatedly_execute_always = function()
  VELT_InitForNewGameLoop()
end

on_event = function(event, data)
  if (event == eEventLeaveRoom) then
    VELT_PARTICLE_EMITTER_ReleaseAll()
    VELT_SPRITE_ResetForNewRoom()
  end
end

return { game_start = game_start, repeatedly_execute_always = repeatedly_execute_always, on_event = on_event }
