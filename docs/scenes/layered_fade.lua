-- The layered fade frame by frame: VELT_GRAPHICS_FullScreenFadeOut_2 of 8
-- frames at frame 2, three layers of the smoke texture tinted blue-white,
-- turning at 2, 5.3 and 8.7 degrees a frame (graded toward 12, which the
-- front layer never reaches), over a dark blue background that
-- shows only in the second half of the ramp. It holds for 15 frames and
-- comes back by itself. The channels are emptied every frame.
scene = { size = {160, 100}, fps = 40, frames = 42, native = {160, 100} }

local square

function game_start()
  VELT_GRAPHICS_Initialise(160, 100)
end

function repeatedly_execute()
  VELT_InitForNewGameLoop()
  if host.frame < 1 then return end
  if not square then
    square = VELT_SPRITE_Create()
    VELT_SPRITE_SetPosition(square, 40.0, 20.0)
    VELT_SPRITE_SetWidth(square, 80.0)
    VELT_SPRITE_SetHeight(square, 60.0)
    VELT_SPRITE_SetGourard(square, 1)
    VELT_SPRITE_SetColour_1(square, 255, 200, 60, 255)
    VELT_SPRITE_SetColour_2(square, 80, 200, 255, 255)
    VELT_SPRITE_SetColour_3(square, 255, 80, 160, 255)
    VELT_SPRITE_SetColour_4(square, 120, 255, 120, 255)
  end
  if host.frame == 2 then
    VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(10, 20, 60)
    VELT_GRAPHICS_FullScreenFadeOut_2(8, 0, 200, 220, 255, 3, 2.0, 12.0, "DATA\\TEXTURES\\TGA\\Smoke.tga")
  end
  VELT_SPRITE_AddToDrawList(square)
end
