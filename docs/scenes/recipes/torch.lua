-- docs/reference.md, "A torch", translated from AGS Script by pgfx_ags_check --lua; do not edit.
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
local flame = 0
local lastViewportX = 0
local lastViewportY = 0

repeatedly_execute_always = function()
  if (flame == 0) then
    flame = VELT_PARTICLE_EMITTER_Create(80)
    if (flame == 0) then
      do return end
    end
    local fire = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")
    VELT_PARTICLE_EMITTER_SetTexture(flame, fire)
    VELT_PARTICLE_EMITTER_SetBlendMode(flame, 1)
    VELT_PARTICLE_EMITTER_SetChannelID(flame, 2)
    VELT_PARTICLE_EMITTER_SetLife(flame, 1.0)
    VELT_PARTICLE_EMITTER_SetNoTimeOut(flame, 1)
    VELT_PARTICLE_EMITTER_SetEmittionRate(flame, 40.0)
    VELT_PARTICLE_EMITTER_SetParticleLife(flame, 0.4)
    VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(flame, 0.3)
    VELT_PARTICLE_EMITTER_SetStartVelocity(flame, (-6.0), (-50.0))
    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(flame, 12.0, 20.0)
    VELT_PARTICLE_EMITTER_SetEndVelocity(flame, (-4.0), (-70.0))
    VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(flame, 8.0, 20.0)
    VELT_PARTICLE_EMITTER_SetStartWidth(flame, 10.0)
    VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(flame, 4.0)
    VELT_PARTICLE_EMITTER_SetEndWidth(flame, 3.0)
    VELT_PARTICLE_EMITTER_SetStartHeight(flame, 12.0)
    VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(flame, 4.0)
    VELT_PARTICLE_EMITTER_SetEndHeight(flame, 4.0)
    VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(flame, 360.0)
    VELT_PARTICLE_EMITTER_SetStartColour(flame, 255, 150, 40, 220)
    VELT_PARTICLE_EMITTER_SetStartColour_Deviation(flame, 0, 60, 20, 35)
    VELT_PARTICLE_EMITTER_SetEndColour(flame, 200, 40, 0, 0)
    lastViewportX = GetViewportX()
    lastViewportY = GetViewportY()
    VELT_PARTICLE_EMITTER_SetPosition1(flame, IntToFloat((412 + lastViewportX)), IntToFloat((96 + lastViewportY)))
    VELT_PARTICLE_EMITTER_Start(flame)
    VELT_PARTICLE_EMITTER_Evolve(flame, 0.7)
  end
  VELT_PARTICLE_EMITTER_SetPosition1(flame, IntToFloat((412 + GetViewportX())), IntToFloat((96 + GetViewportY())))
  local scrollX = ((GetViewportX() - lastViewportX) * GetGameSpeed())
  local scrollY = ((GetViewportY() - lastViewportY) * GetGameSpeed())
  VELT_PARTICLE_EMITTER_SetForce(flame, IntToFloat(scrollX), IntToFloat(scrollY))
  lastViewportX = GetViewportX()
  lastViewportY = GetViewportY()
end

room_Leave = function()
  VELT_PARTICLE_EMITTER_Release(flame)
  flame = 0
end

return { repeatedly_execute_always = repeatedly_execute_always, room_Leave = room_Leave }
