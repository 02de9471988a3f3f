-- Deviations only add. Left: start velocity (0, 0) with a deviation of
-- (80, 80), so every particle goes right and down. Right: (-40, -40) with
-- the same deviation, a range centred on standing still.
scene = { size = {240, 120}, fps = 40, frames = 60, native = {240, 120} }

local made = false

local function burst(x, vx, vy)
  local e = VELT_PARTICLE_EMITTER_Create(300)
  VELT_PARTICLE_EMITTER_SetPosition1(e, x, 60.0)
  VELT_PARTICLE_EMITTER_SetLife(e, 1.0)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 120.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 0.6)
  VELT_PARTICLE_EMITTER_SetStartVelocity(e, vx, vy)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(e, 80.0, 80.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(e, vx, vy)
  VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(e, 80.0, 80.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 3.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 3.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 3.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 3.0)
  VELT_PARTICLE_EMITTER_SetStartColour(e, 255, 230, 120, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(e, 255, 90, 40, 255)
  VELT_PARTICLE_EMITTER_Start(e)
end

local marks = {}
function game_start()
  VELT_GRAPHICS_Initialise(240, 120)
end

function repeatedly_execute()
  if host.frame < 1 then return end
  if not made then
    made = true
    burst(60.0, 0.0, 0.0)
    burst(180.0, -40.0, -40.0)
    -- White crosses on the emitters' points.
    for _, x in ipairs({60.0, 180.0}) do
      for _, r in ipairs({{x - 4, 59.5, 9.0, 1.0}, {x - 0.5, 56.0, 1.0, 9.0}}) do
        local s = VELT_SPRITE_Create()
        VELT_SPRITE_SetPosition(s, r[1], r[2])
        VELT_SPRITE_SetWidth(s, r[3])
        VELT_SPRITE_SetHeight(s, r[4])
        VELT_SPRITE_SetChannelID(s, 6)
        VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
        marks[#marks + 1] = s
      end
    end
  end
  for _, s in ipairs(marks) do VELT_SPRITE_AddToDrawList(s) end
end
