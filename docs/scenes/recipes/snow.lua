-- docs/reference.md, "Snow over a scrolling room", translated from AGS Script by pgfx_ags_check --lua; do not edit.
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
local PlaceSnow, repeatedly_execute_always, room_Leave
local snow = 0
local lastViewportX = 0
local lastViewportY = 0

PlaceSnow = function()
  local x = (2 * GetViewportX())
  local y = (2 * GetViewportY())
  VELT_PARTICLE_EMITTER_SetPosition1(snow, IntToFloat((x - 40)), IntToFloat((y - 10)))
  VELT_PARTICLE_EMITTER_SetPosition2(snow, IntToFloat(((x + System.ViewportWidth) + 40)), IntToFloat((y - 5)))
  local scrollX = ((GetViewportX() - lastViewportX) * GetGameSpeed())
  local scrollY = ((GetViewportY() - lastViewportY) * GetGameSpeed())
  VELT_PARTICLE_EMITTER_SetForce(snow, (8.0 + IntToFloat(scrollX)), IntToFloat(scrollY))
  lastViewportX = GetViewportX()
  lastViewportY = GetViewportY()
end

repeatedly_execute_always = function()
  if (snow == 0) then
    snow = VELT_PARTICLE_EMITTER_Create(800)
    if (snow == 0) then
      do return end
    end
    VELT_PARTICLE_EMITTER_SetType(snow, 2)
    VELT_PARTICLE_EMITTER_SetTexture(snow, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Dust.tga"))
    VELT_PARTICLE_EMITTER_SetChannelID(snow, 4)
    VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(snow, 1)
    VELT_PARTICLE_EMITTER_SetLife(snow, 1.0)
    VELT_PARTICLE_EMITTER_SetNoTimeOut(snow, 1)
    VELT_PARTICLE_EMITTER_SetEmittionRate(snow, 60.0)
    VELT_PARTICLE_EMITTER_SetParticleLife(snow, 10.0)
    VELT_PARTICLE_EMITTER_SetStartVelocity(snow, (-15.0), 30.0)
    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(snow, 30.0, 15.0)
    VELT_PARTICLE_EMITTER_SetEndVelocity(snow, (-15.0), 30.0)
    VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(snow, 30.0, 15.0)
    VELT_PARTICLE_EMITTER_SetStartWidth(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetEndWidth(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetStartHeight(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetEndHeight(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetEndHeight_Deviation(snow, 2.0)
    VELT_PARTICLE_EMITTER_SetStartColour(snow, 240, 240, 255, 230)
    VELT_PARTICLE_EMITTER_SetEndColour(snow, 240, 240, 255, 160)
    lastViewportX = GetViewportX()
    lastViewportY = GetViewportY()
    PlaceSnow()
    VELT_PARTICLE_EMITTER_Start(snow)
    VELT_PARTICLE_EMITTER_Evolve(snow, 10.0)
  else
    PlaceSnow()
  end
end

room_Leave = function()
  VELT_PARTICLE_EMITTER_Release(snow)
  snow = 0
end

return { PlaceSnow = PlaceSnow, repeatedly_execute_always = repeatedly_execute_always, room_Leave = room_Leave }
