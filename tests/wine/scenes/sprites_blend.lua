-- Sprites of every blend mode (0 alpha, 1 additive, 2 darkening, and 7, which
-- draws as 0) with three textures and none, over a shaded backdrop. Frames 1-4
-- draw with anisotropic filtering, frames 6-9 with point sampling; the 8x8
-- checker is magnified five times so that the two filters differ visibly.
-- Odd magnifications keep point samples off texel boundaries.
-- The plug-in takes the device at frame 0's first event, so textures and
-- sprites are made at frame 1.
--
-- Quads take the half-texel shift of the filter applied last, so those built
-- in the frame that turns point sampling on are sampled exactly on texel
-- boundaries, where no two implementations need agree: frame 5 draws only
-- the backdrop.
--
-- The 64x64 smoke puff drawn at 48x48 from a whole-pixel corner would put
-- every third sample exactly half-way between two texels. At its rim, where
-- texel alphas are 0 and 1, the rounding of that tie decides whether the
-- pixel's alpha is 0 or 2 after MODULATE2X, so whether the alpha test lets a
-- darkening pixel through; implementations differ there. A corner a third of
-- a pixel off the grid keeps every sample off such ties.
scene = { size = {320, 240}, fps = 40, frames = 10 }

local sprites = {}

local function add(texture, channel, blend, x, y, w, h, r, g, b, a)
  local s = VELT_SPRITE_Create()
  VELT_SPRITE_SetTexture(s, texture)
  VELT_SPRITE_SetChannelID(s, channel)
  VELT_SPRITE_SetBlendMode(s, blend)
  VELT_SPRITE_SetPosition(s, x, y)
  VELT_SPRITE_SetWidth(s, w)
  VELT_SPRITE_SetHeight(s, h)
  VELT_SPRITE_SetColour_1(s, r, g, b, a)
  sprites[#sprites + 1] = s
  return s
end

function game_start()
  VELT_GRAPHICS_Initialise(320, 240)
end

local function setup()
  local checker = VELT_TEXTURE_Load("checker.tga")
  local ramp = VELT_TEXTURE_Load("ramp.tga")
  local smoke = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")

  -- Backdrop: one untextured quad with four corner colours.
  local back = add(0, 0, 0, 0, 0, 320, 240, 40, 60, 200, 255)
  VELT_SPRITE_SetGourard(back, 1)
  VELT_SPRITE_SetColour_2(back, 220, 200, 40, 255)
  VELT_SPRITE_SetColour_3(back, 30, 200, 90, 255)
  VELT_SPRITE_SetColour_4(back, 250, 250, 250, 255)

  local blends = {0, 1, 2, 7}
  for row, blend in ipairs(blends) do
    local y = 8 + (row - 1) * 58
    add(checker, 3, blend, 8, y, 40, 40, 255, 255, 255, 255)
    add(checker, 3, blend, 64, y, 40, 40, 255, 160, 96, 160)
    add(ramp, 4, blend, 120, y + 8, 96, 20, 255, 255, 255, 200)
    add(smoke, 5, blend, 224.3, y + 0.3, 48, 48, 255, 255, 255, 255)
    add(0, 5, blend, 280, y + 8, 32, 32, 200, 40, 40, 128)
  end
end

function repeatedly_execute()
  if host.frame == 1 then setup() end
  VELT_GRAPHICS_SetAnisotropicFilter(host.frame < 5 and 1 or 0)
  for i, s in ipairs(sprites) do
    if host.frame ~= 5 or i == 1 then VELT_SPRITE_AddToDrawList(s) end
  end
end
