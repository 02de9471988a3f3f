-- Sprites: what one textured quad can do.
--   four squares of the gradient texture, tinted, each turned about its
--   centre at its own speed (VELT_SPRITE_SetAngle, SetPivot)
--   the sprite sheet as a whole, plain and flipped left-right, upside down
--   and both (SetFlipped_H, SetFlipped_V)
--   four gradient2 discs in four tints, one half transparent (SetColour_1)
--   an untextured bar with four corner colours blended across it (SetGourard, SetColour_1..4)
--   an animation from a sprite sheet: gem_sheet.tga holds four 32x32 frames
--   side by side, and SetClipRectangle(x, y, x2, y2) picks one, in texture pixels
-- Sprites are drawn only in a frame in which they are added to the draw list,
-- so repeatedly_execute adds every one of them each frame.
-- Run: agsfx run examples/sprites.lua --sheet
-- The same as a room script of an AGS game: examples/ags/sprites_room.asc.
scene = { size = {640, 480}, fps = 40, frames = 120, native = {640, 400} }

local sprites = {}
local turning, gem = {}, nil
local ready = false

local function sprite(texture, x, y, w, h, channel)
  local s = VELT_SPRITE_Create()
  VELT_SPRITE_SetTexture(s, texture)
  VELT_SPRITE_SetPosition(s, x, y)
  VELT_SPRITE_SetWidth(s, w)
  VELT_SPRITE_SetHeight(s, h)
  VELT_SPRITE_SetChannelID(s, channel or 4)
  VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
  sprites[#sprites + 1] = s
  return s
end

function game_start()
  VELT_GRAPHICS_Initialise(640, 400)
end

local function setup()
  local disc = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient2.tga")
  local ramp = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient.tga")
  local sheet = VELT_TEXTURE_Load("gem_sheet.tga")

  -- Turned: the pivot is the centre, so each square spins in place.
  for i = 0, 3 do
    local s = sprite(ramp, 80.0 + i * 150, 60.0, 80.0, 80.0, 3)
    VELT_SPRITE_SetPivot(s, 40.0, 40.0)
    VELT_SPRITE_SetColour_1(s, 255, 200 - i * 40, 80 + i * 50, 255)
    turning[#turning + 1] = { sprite = s, speed = 2.0 + i * 2 }
  end

  -- Flipped: the whole sprite sheet as given, mirrored left-right, upside down, both.
  local flips = { {0, 0}, {1, 0}, {0, 1}, {1, 1} }
  for i, f in ipairs(flips) do
    local s = sprite(sheet, 10.0 + (i - 1) * 158, 185.0, 144.0, 36.0, 4)
    VELT_SPRITE_SetFlipped_H(s, f[1])
    VELT_SPRITE_SetFlipped_V(s, f[2])
  end

  -- Tinted: one disc texture in four colours, one of them half transparent.
  local tints = { {255, 80, 80, 255}, {80, 255, 120, 255}, {90, 140, 255, 255}, {255, 255, 255, 128} }
  for i, c in ipairs(tints) do
    local s = sprite(disc, 50.0 + (i - 1) * 150, 260.0, 80.0, 80.0, 5)
    VELT_SPRITE_SetColour_1(s, c[1], c[2], c[3], c[4])
  end

  -- Gourard: four corner colours, interpolated across an untextured bar.
  local g = sprite(0, 60.0, 345.0, 200.0, 50.0, 6)
  VELT_SPRITE_SetGourard(g, 1)
  VELT_SPRITE_SetColour_1(g, 255, 0, 0, 255)
  VELT_SPRITE_SetColour_2(g, 0, 255, 0, 255)
  VELT_SPRITE_SetColour_3(g, 0, 0, 255, 255)
  VELT_SPRITE_SetColour_4(g, 255, 255, 0, 255)

  -- The sprite sheet: one 32x32 cell at a time, drawn at twice its size.
  gem = sprite(sheet, 420.0, 330.0, 64.0, 64.0, 7)
end

function repeatedly_execute()
  if not ready and host.frame >= 1 then
    setup()
    ready = true
  end
  if not ready then return end
  for _, t in ipairs(turning) do
    VELT_SPRITE_SetAngle(t.sprite, host.frame * t.speed)
  end
  local cell = (host.frame // 8) % 4
  VELT_SPRITE_SetClipRectangle(gem, cell * 32.0, 0.0, cell * 32.0 + 32.0, 32.0)
  for _, s in ipairs(sprites) do
    VELT_SPRITE_AddToDrawList(s)
  end
end
