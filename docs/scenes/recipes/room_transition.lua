-- docs/reference.md, "A room transition", translated from AGS Script by pgfx_ags_check --lua; do not edit.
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
local GoThroughDoor, hDoor_Interact

GoThroughDoor = function(newRoom, x, y)
  SetNextScreenTransition(eTransitionInstant)
  VELT_GRAPHICS_FullScreenFadeOut(20)
  Wait(20)
  player.ChangeRoom(newRoom, x, y)
end

hDoor_Interact = function()
  GoThroughDoor(2, 40, 150)
end

return { GoThroughDoor = GoThroughDoor, hDoor_Interact = hDoor_Interact }
