-- docs/reference.md, "A spell burst", translated from AGS Script by pgfx_ags_check --lua; do not edit.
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
local repeatedly_execute_always, CastBurst, oMagicStone_Interact, room_Leave
local spark = 0

repeatedly_execute_always = function()
  if (spark ~= 0) then
    do return end
  end
  spark = VELT_PARTICLE_EMITTER_Create(40)
  if (spark == 0) then
    do return end
  end
  VELT_PARTICLE_EMITTER_SetTexture(spark, VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient2.tga"))
  VELT_PARTICLE_EMITTER_SetBlendMode(spark, 1)
  VELT_PARTICLE_EMITTER_SetChannelID(spark, 5)
  VELT_PARTICLE_EMITTER_SetLife(spark, 0.15)
  VELT_PARTICLE_EMITTER_SetEmittionRate(spark, 80.0)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(spark, 2)
  VELT_PARTICLE_EMITTER_SetParticleLife(spark, 0.5)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(spark, 0.3)
  VELT_PARTICLE_EMITTER_SetStartWidth(spark, 6.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(spark, 6.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(spark, 1.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(spark, 1.0)
  VELT_PARTICLE_EMITTER_SetStartColour(spark, 160, 200, 255, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(spark, 60, 80, 255, 0)
end

CastBurst = function(x, y)
  local i = 0
  while (i < 8) do
    do
      local angle = ((IntToFloat(i) * Maths.Pi) / 4.0)
      local vx = (140.0 * Maths.Cos(angle))
      local vy = (140.0 * Maths.Sin(angle))
      local b = VELT_PARTICLE_EMITTER_Clone(spark)
      if (b ~= 0) then
        VELT_PARTICLE_EMITTER_SetPosition1(b, IntToFloat(x), IntToFloat(y))
        VELT_PARTICLE_EMITTER_SetStartVelocity(b, (vx - 20.0), (vy - 20.0))
        VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(b, 40.0, 40.0)
        VELT_PARTICLE_EMITTER_SetEndVelocity(b, ((vx * 0.2) - 5.0), ((vy * 0.2) - 5.0))
        VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(b, 10.0, 10.0)
        VELT_PARTICLE_EMITTER_Start(b)
      end
      i = i + 1
    end
  end
end

oMagicStone_Interact = function()
  CastBurst((player.x - GetViewportX()), ((player.y - 40) - GetViewportY()))
end

room_Leave = function()
  VELT_PARTICLE_EMITTER_Release(spark)
  spark = 0
end

return { repeatedly_execute_always = repeatedly_execute_always, CastBurst = CastBurst, oMagicStone_Interact = oMagicStone_Interact, room_Leave = room_Leave }
