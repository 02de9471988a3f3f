// agsfx play: the scene in a window, in real time at its frame rate, played
// again from frame 0 on a fresh start of the plug-in whenever the scene or a
// file it loaded is saved. The timing, the keys' meaning and the reloads are
// here (play.cpp); the window is the platform's (play_window.h).
#pragma once

#include <string>

#include "agsfx/cli/options.h"

namespace agsfx {

// `pluginPath` is --plugin made absolute (empty for the default).
int Play(const Options& options, const std::string& pluginPath);

}  // namespace agsfx
