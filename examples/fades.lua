-- Fades: the plain black fade, then the layered fade, over a lit room.
--   frames   0-39   the room
--   frames  40-     VELT_GRAPHICS_FullScreenFadeOut(30): black ramps in over
--                   30 frames, holds, and fades back in by itself
--   frames 150-     VELT_GRAPHICS_FullScreenFadeOut_2: six layers of the smoke
--                   texture, tinted amber, turning at speeds graded from back
--                   to front over a dark red background; it also returns by itself
-- The fades add their quads to channel 8 every frame; the script empties the
-- channels at the start of each game loop (VELT_InitForNewGameLoop) so that
-- last frame's quads are not drawn again under this frame's.
-- Run: agsfx run examples/fades.lua --sheet
-- The same as a room script of an AGS game: examples/ags/fades_room.asc.
scene = { size = {640, 480}, fps = 40, frames = 280, native = {640, 400} }

function game_start()
  VELT_GRAPHICS_Initialise(640, 400)
  host.background("campfire_night.png")
end

function repeatedly_execute()
  VELT_InitForNewGameLoop()
  if host.frame == 40 then
    VELT_GRAPHICS_FullScreenFadeOut(30)
  elseif host.frame == 150 then
    VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(60, 0, 0)
    VELT_GRAPHICS_FullScreenFadeOut_2(30, 0, 255, 190, 90, 6, 0.5, 3.0, "DATA\\TEXTURES\\TGA\\Smoke.tga")
  end
end
