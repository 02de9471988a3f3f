// The AGS Script that agsfx bake writes beside its frames and sheet: it cuts
// the imported sheet into DynamicSprites and hands out, game loop by game
// loop, the sprite to show, timed by the game's speed, so the effect plays
// at the rate it was baked at on any game speed, driver and system.
#pragma once

#include <string>
#include <vector>

namespace agsfx {

struct BakedEffect {
    std::string scene;        // the scene's stem: "campfire"
    std::string commandLine;  // how it was baked, for the file's head
    std::string version;      // agsfx's
    std::vector<int> frames;  // the scene frame of each cell of the sheet, in order
    double framesPerSecond = 40;  // the sheet's cells a second
    int cellWidth = 0, cellHeight = 0, columns = 1, rows = 1;
    int x = 0, y = 0;          // the cells' top-left corner in the game's native pixels
    bool nativePixels = true;  // false: the scene gave no native size, so these are back-buffer pixels
    std::string sheetFile;     // "sheet.png"
};

// "Campfire" for "campfire", "Fx2d_fire" for "2d-fire": a name AGS Script
// takes for the script's functions, from the scene's name.
std::string ScriptName(const std::string& scene);

// The whole .asc file, CR LF line ends as the AGS editor writes them.
std::string BakedEffectScript(const BakedEffect& effect);

}  // namespace agsfx
