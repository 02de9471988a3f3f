-- Coordinates: a 320x200 game on a 640x480 back buffer. The plug-in's scale
-- is 2, and the game's picture (the dark blue rectangle, with a grid every
-- 40 native pixels) starts 40 lines down, below the letterbox band that the
-- engine leaves black. Four 40x40 squares are placed at (x, 60), the white
-- dots: with the pivot at the top-left corner (the default), at the centre,
-- at the centre and turned 30 degrees about it, and at the corner and
-- turned 30 degrees about it.
scene = { size = {640, 480}, fps = 40, frames = 2, native = {320, 200} }

function game_start()
  VELT_GRAPHICS_Initialise(320, 200)
end

local function rect(x, y, w, h, r, g, b, a, channel, later)
  local s = VELT_SPRITE_Create()
  VELT_SPRITE_SetPosition(s, x, y)
  VELT_SPRITE_SetWidth(s, w)
  VELT_SPRITE_SetHeight(s, h)
  VELT_SPRITE_SetColour_1(s, r, g, b, a)
  VELT_SPRITE_SetChannelID(s, channel or 1)
  if not later then VELT_SPRITE_AddToDrawList(s) end
  return s
end

function repeatedly_execute()
  if host.frame < 1 then return end
  rect(0.0, 0.0, 320.0, 200.0, 40, 50, 70, 255, 0)    -- the game's picture, 320x200 native pixels
  for x = 0.0, 320.0, 40.0 do rect(x, 0.0, 0.5, 200.0, 70, 80, 100, 255, 0) end   -- a grid every 40 native pixels
  for y = 0.0, 200.0, 40.0 do rect(0.0, y, 320.0, 0.5, 70, 80, 100, 255, 0) end
  local squares = {
    {40.0, 0.0, 0.0, 0.0},     -- pivot at the top-left corner (the default)
    {120.0, 20.0, 20.0, 0.0},  -- pivot at the centre: the position is the centre
    {200.0, 20.0, 20.0, 30.0}, -- the same, turned 30 degrees about the centre
    {260.0, 0.0, 0.0, 30.0},   -- pivot at the corner, turned 30 degrees about it
  }
  for i, q in ipairs(squares) do
    local s = rect(q[1], 60.0, 40.0, 40.0, 255, 170, 60, 255, 2, true)
    VELT_SPRITE_SetPivot(s, q[2], q[3])
    VELT_SPRITE_SetPosition(s, q[1], 60.0)
    VELT_SPRITE_SetAngle(s, q[4])
    VELT_SPRITE_AddToDrawList(s)
    rect(q[1] - 1.5, 58.5, 3.0, 3.0, 255, 255, 255, 255, 3)   -- the position given: where the pivot lands
  end
end
