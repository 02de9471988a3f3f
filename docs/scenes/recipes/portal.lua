-- docs/reference.md, "A portal of turning sprites", translated from AGS Script by pgfx_ags_check --lua; do not edit.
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
local repeatedly_execute_always, room_Leave
local ring = ags_array(6, 0)
local portalMade = false
local portalFrame = 0

repeatedly_execute_always = function()
  if (not portalMade) then
    local texture = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")
    if (texture == 0) then
      do return end
    end
    local k = 0
    while (k < 6) do
      do
        ring[k] = VELT_SPRITE_Create()
        local size = IntToFloat((80 + (k * 32)))
        VELT_SPRITE_SetTexture(ring[k], texture)
        VELT_SPRITE_SetWidth(ring[k], size)
        VELT_SPRITE_SetHeight(ring[k], size)
        VELT_SPRITE_SetPivot(ring[k], (size / 2.0), (size / 2.0))
        VELT_SPRITE_SetPosition(ring[k], 320.0, 170.0)
        VELT_SPRITE_SetBlendMode(ring[k], 1)
        VELT_SPRITE_SetChannelID(ring[k], 1)
        VELT_SPRITE_SetColour_1(ring[k], (120 + (k * 20)), 60, (255 - (k * 25)), 80)
        k = k + 1
      end
    end
    portalMade = true
  end
  portalFrame = portalFrame + 1
  local i = 0
  while (i < 6) do
    do
      local speed = (IntToFloat((6 - i)) * 0.8)
      if (math.fmod(i, 2) == 1) then
        speed = (-speed)
      end
      VELT_SPRITE_SetAngle(ring[i], (IntToFloat(portalFrame) * speed))
      VELT_SPRITE_AddToDrawList(ring[i])
      i = i + 1
    end
  end
end

room_Leave = function()
  VELT_SPRITE_ResetForNewRoom()
  portalMade = false
end

return { repeatedly_execute_always = repeatedly_execute_always, room_Leave = room_Leave }
