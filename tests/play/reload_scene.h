// The scene that the live-window tests save again and again: one sprite of
// tex.tga, drawn from frame 1 on, whose width and texture colour each edit
// changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tga_writer.h"

namespace pgfx::testing {

// A 64x48 scene of three frames with a sprite of tex.tga, `width` wide.
inline std::string SpriteScene(int width) {
    return "scene = { size = {64, 48}, fps = 40, frames = 3 }\n"
           "local sprite\n"
           "function game_start() VELT_GRAPHICS_Initialise(64, 48) end\n"
           "function repeatedly_execute()\n"
           "  if host.frame == 1 then\n"
           "    sprite = VELT_SPRITE_Create()\n"
           "    VELT_SPRITE_SetTexture(sprite, VELT_TEXTURE_Load('tex.tga'))\n"
           "    VELT_SPRITE_SetPosition(sprite, 4.0, 4.0)\n"
           "    VELT_SPRITE_SetWidth(sprite, " + std::to_string(width) + ".0)\n"
           "    VELT_SPRITE_SetHeight(sprite, 30.0)\n"
           "    VELT_SPRITE_SetChannelID(sprite, 4)\n"
           "    VELT_SPRITE_SetColour_1(sprite, 255, 255, 255, 255)\n"
           "  end\n"
           "  if sprite then VELT_SPRITE_AddToDrawList(sprite) end\n"
           "end\n";
}

// The same scene played to frame 9, whose Lua code never comes back from
// frame 5: an endless loop, as a game maker writes one by mistake.
inline std::string LoopingScene() {
    std::string scene = SpriteScene(20);
    scene.replace(scene.find("frames = 3"), 10, "frames = 10");
    return scene + "local loop = repeatedly_execute\n"
                   "function repeatedly_execute()\n"
                   "  loop()\n"
                   "  if host.frame == 5 then while true do end end\n"
                   "end\n";
}

// tex.tga (or any path): 4x4 pixels of one colour.
inline bool WriteTexture(const std::filesystem::path& path, std::uint32_t colour) {
    return WriteTga(path, 4, 4, std::vector<std::uint32_t>(16, colour));
}

}  // namespace pgfx::testing
