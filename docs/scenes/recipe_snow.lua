-- The manual's recipe "Snow over a scrolling room" (docs/reference.md),
-- played as written (recipes/snow.lua, translated by scripts/docs.sh) in the
-- warehouse street, twice the screen's width: the viewport waits, pans right
-- and stops, and the snow must cover the screen throughout, falling with the
-- room rather than sliding across it.
scene = { size = {640, 400}, native = {640, 400}, fps = 40, frames = 160 }

dofile("recipes/ags_engine.lua")
ags_game {
  global = "recipes/global_script.lua",
  rooms = { { script = "recipes/snow.lua", background = "../../examples/warehouse_street.png" } },
  camera = function(frame) return math.min(math.max(frame - 40, 0) * 5, 400), 0 end,
}
