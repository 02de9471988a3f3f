// agsfx bake: an effect taken out of the plug-in as sprites a game can use
// anywhere. The scene is played twice from the start, with nothing of the
// engine's drawn (no background, objects or GUI) and the target cleared
// once to black and once to white; from the two, each frame of the range is
// the plug-in's drawing alone in straight alpha (bake_frames.h says how each
// blend comes out). Written: the frames, cropped alike, as RGBA PNG files,
// a sprite sheet of them, and an AGS Script that plays the sheet.
#pragma once

#include <string>

#include "agsfx/cli/options.h"

namespace agsfx {

// Exit status: 0 done, 1 the scene or a write failed, 2 a command line that
// does not fit the scene (nothing is written then).
int Bake(const Options& options, const std::string& pluginPath);

}  // namespace agsfx
