-- The manual's recipe "A room transition" (docs/reference.md), played as
-- written (recipes/room_transition.lua, translated by scripts/docs.sh): in the
-- campfire clearing the player uses the door at frame 10; the plug-in's fade
-- goes to black, the room changes to the warehouse street while the screen is
-- held black, and the fade comes back in by itself over the new room.
scene = { size = {640, 400}, native = {640, 400}, fps = 40, frames = 90 }

dofile("recipes/ags_engine.lua")
ags_game {
  global = "recipes/global_script.lua",
  rooms = {
    { script = "recipes/room_transition.lua", background = "../../examples/campfire_night.png" },
    { background = "../../examples/warehouse_street.png" },
  },
  actions = { [10] = "hDoor_Interact" },
}
