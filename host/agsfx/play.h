// agsfx play: the scene in a window (SDL2), in real time at its frame rate,
// played again from frame 0 on a fresh start of the plug-in whenever the
// scene or a file it loaded is saved.
#pragma once

#include <string>

#include "options.h"

namespace agsfx {

// `pluginPath` is --plugin made absolute (empty for the default).
int Play(const Options& options, const std::string& pluginPath);

}  // namespace agsfx
