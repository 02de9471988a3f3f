-- The manual's recipe "A torch" (docs/reference.md), played as written: its
-- room script, translated from AGS Script into recipes/torch.lua by
-- scripts/docs.sh, in a room of the warehouse street twice the screen's
-- width while the viewport pans across it. The flame must stay over the
-- torch's room position (412, 96) all the way.
scene = { size = {640, 400}, native = {640, 400}, fps = 40, frames = 120 }

dofile("recipes/ags_engine.lua")
ags_game {
  global = "recipes/global_script.lua",
  rooms = { { script = "recipes/torch.lua", background = "../../examples/warehouse_street.png" } },
  camera = function(frame) return math.min(math.max(frame - 40, 0) * 4, 200), 0 end,
}
