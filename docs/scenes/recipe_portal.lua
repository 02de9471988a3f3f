-- The manual's recipe "A portal of turning sprites" (docs/reference.md),
-- played as written (recipes/portal.lua, translated by scripts/docs.sh) in the
-- campfire clearing: six layers turning at their own speeds, both ways.
scene = { size = {640, 400}, native = {640, 400}, fps = 40, frames = 80 }

dofile("recipes/ags_engine.lua")
ags_game {
  global = "recipes/global_script.lua",
  rooms = { { script = "recipes/portal.lua", background = "../../examples/campfire_night.png" } },
}
