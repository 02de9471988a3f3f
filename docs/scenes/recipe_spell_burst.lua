-- The manual's recipe "A spell burst" (docs/reference.md), played as written
-- (recipes/spell_burst.lua, translated by scripts/docs.sh): the player, at
-- (320, 330) in the campfire clearing, touches the magic stone at frames 20
-- and 70, and each time eight clones of the template burst from the hand.
scene = { size = {640, 400}, native = {640, 400}, fps = 40, frames = 100 }

dofile("recipes/ags_engine.lua")
ags_game {
  global = "recipes/global_script.lua",
  rooms = { { script = "recipes/spell_burst.lua", background = "../../examples/campfire_night.png",
              player = {320, 330} } },
  actions = { [20] = "oMagicStone_Interact", [70] = "oMagicStone_Interact" },
}
