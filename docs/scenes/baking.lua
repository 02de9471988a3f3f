-- A baked effect beside the live one. Top row, live: the disc texture
-- (gradient2) tinted orange in blend modes 0 (alpha), 1 (additive) and
-- 2 (darkening), over a gradient from black to white that is the room's
-- background (baking_backdrop.png). Bottom row: the same three as baked by
--   agsfx bake baking.lua --frames 1:1 --crop 0,0,240,80 --out baking_baked
-- (the room is never baked: only what the plug-in draws), drawn as one of
-- the room's objects over the same gradient, the way AGS draws a sprite.
scene = { size = {240, 160}, fps = 40, frames = 2, native = {240, 160} }

local baked = "baking_baked/frame_0001.png"

function game_start()
  VELT_GRAPHICS_Initialise(240, 160)
  host.background("baking_backdrop.png")
  local file = io.open(baked, "rb")
  if file then
    file:close()
    host.objects(baked, 0, 80)
  end
end

function repeatedly_execute()
  if host.frame < 1 then return end
  local disc = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\gradient2.tga")
  for mode = 0, 2 do
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, disc)
    VELT_SPRITE_SetBlendMode(s, mode)
    VELT_SPRITE_SetChannelID(s, 1)
    VELT_SPRITE_SetPosition(s, 12.0 + mode * 78, 8.0)
    VELT_SPRITE_SetWidth(s, 64.0)
    VELT_SPRITE_SetHeight(s, 64.0)
    VELT_SPRITE_SetColour_1(s, 255, 140, 30, 255)
    VELT_SPRITE_AddToDrawList(s)
  end
end
