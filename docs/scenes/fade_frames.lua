-- The plain fade frame by frame: VELT_GRAPHICS_FullScreenFadeOut(6) at
-- frame 2 over a lit square. Six frames of ramp, fifteen held at black, then
-- the fade back in that comes by itself, over six frames. The channels are
-- emptied every frame, as a game without sprites must.
scene = { size = {160, 100}, fps = 40, frames = 36, native = {160, 100} }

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
  if host.frame == 2 then VELT_GRAPHICS_FullScreenFadeOut(6) end
  VELT_SPRITE_AddToDrawList(square)
end
