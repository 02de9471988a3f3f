// agsfx: plays a scene script against the plug-in the way the AGS engine
// would and writes what it draws (run), shows it live in a window (play),
// bakes an effect into sprites (bake), prints what the plug-in tells the
// editor (header, about, functions) and, on Windows, replays a recording on
// the system's Direct3D 9 (replay). This file reads the command line and
// hands it to the command; each command is a file of cli/ or window/.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>

#include "agsfx/cli/bake.h"
#include "agsfx/cli/options.h"
#include "agsfx/cli/plugin_info.h"
#include "agsfx/cli/run.h"
#include "agsfx/os/scene_process.h"
#include "agsfx/window/play.h"
#include "base/paths.h"
#include "replay/replay.h"

namespace {

// --plugin made absolute (before a command changes folder); empty for the default.
std::string PluginPath(const agsfx::Options& options) {
    return options.plugin.empty() ? "" : pgfx::host::AbsolutePath(options.plugin);
}

}  // namespace

int Main(int argc, char** argv) {
#ifdef _WIN32
    // A start of a scene in its own process (run --watch, play) talks to the agsfx that started it.
    std::string linkError;
    if (!agsfx::ParentLink::Connect(&linkError)) {
        std::fprintf(stderr, "agsfx: %s\n", linkError.c_str());
        return 2;
    }
#endif
    // The replay has a command line of its own (and a Windows build only).
    if (argc > 1 && std::strcmp(argv[1], "replay") == 0) return agsfx::Replay(argc - 1, argv + 1);
    agsfx::Options options;
    std::string error;
    if (!agsfx::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "agsfx: %s\n%s", error.c_str(), agsfx::kUsage);
        return 2;
    }
    options.commandLine = "agsfx";
    for (int i = 1; i < argc; ++i) options.commandLine += std::string(" ") + argv[i];
    switch (options.command) {
        case agsfx::Command::Run:
            return options.watch ? agsfx::RunWatched(options, PluginPath(options)) : agsfx::Run(options, PluginPath(options));
        case agsfx::Command::Bake: return agsfx::Bake(options, PluginPath(options));
        case agsfx::Command::Play: return agsfx::Play(options, PluginPath(options));
        case agsfx::Command::PlayHelp: std::fputs(agsfx::kPlayUsage, stdout); return 0;
        case agsfx::Command::Header: return agsfx::PrintScriptHeader(PluginPath(options));
        case agsfx::Command::About: return agsfx::PrintAboutBox(PluginPath(options));
        case agsfx::Command::Functions: return agsfx::PrintFunctions(PluginPath(options));
        case agsfx::Command::Help: std::fputs(agsfx::kUsage, stdout); return 0;
    }
    return 2;
}

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as on the other systems: the script header keeps its
    // own CR LF line ends, and nothing else gains a CR.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const int code = Main(argc, argv);
    // Everything is written. End here, without the library detach handlers
    // of an orderly exit: Direct3D's teardown of a device whose resources
    // the plug-in never releases may crash on its way out (seen under
    // Wine), which would turn a finished run into a failed one.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
#else
    return Main(argc, argv);
#endif
}
