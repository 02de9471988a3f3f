// agsfx run: plays a scene against the plug-in as the engine would, headless,
// and writes its frames as PNG files; with --sheet a contact sheet, with
// --anim an animated WebP, with --record a recording for the Windows replay,
// with --stats where the time went. --watch plays it again on every save.
#pragma once

#include <string>

#include "agsfx/cli/options.h"

namespace agsfx {

// One run. Exit status: 0 done, 1 the scene, the plug-in or a write failed
// (or --strict found a warning), 2 a command line that does not fit the
// scene. `pluginPath` is absolute, or empty for the plug-in beside agsfx.
int Run(const Options& options, const std::string& pluginPath);

// Run, then again whenever the scene or a file it read changes, each run
// starting in the folder the first one started in.
int RunWatched(const Options& options, const std::string& pluginPath);

}  // namespace agsfx
