// Running programs for the Wine check: Linux commands (agsfx) and Windows
// programs under Wine on a private Xvfb display, with a Wine prefix of the
// build's own that the first run creates.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pgfx::winecheck {

struct RunResult {
    int status = -1;     // exit code, or -1 when the program could not run or was killed
    std::string output;  // stdout and stderr together
};

// Runs `argv` in `directory` with `environment` added to ours, waiting for it.
RunResult Run(const std::vector<std::string>& argv, const std::string& directory,
              const std::map<std::string, std::string>& environment = {});

// "Z:\path\to\file": how a Windows program under Wine names a Linux path.
std::string WindowsPath(const std::string& linuxPath);

// Why Wine cannot be used here (empty when it can): no Windows build given,
// no replay host or DLL in it, no wine or Xvfb program.
std::string WhyWineIsUnavailable();

// True when PGFX_REQUIRE_WINE=1: then an unavailable Wine is a failure.
bool WineRequired();

std::string ReplayHostPath();  // <windows build>/pgfx_replay.exe
std::string WindowsDllPath();  // <windows build>/ags_Pellborn_GFX.dll

// One Xvfb for this process, started on first use and stopped at exit, and
// the shared prefix, created under a lock on first use. Runs a Windows
// program under Wine in `directory`.
RunResult RunUnderWine(const std::vector<std::string>& argv, const std::string& directory);

}  // namespace pgfx::winecheck
