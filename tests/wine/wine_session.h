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

// Which of the two Windows builds: the 32-bit DLL and agsfx.exe (run by
// Wine's 32-bit loader in the prefix build/wine/prefix) or the 64-bit ones
// (Wine's 64-bit loader, prefix build/wine/prefix64).
enum class Bits { x86, x64 };

// Why Wine cannot be used here for that build (empty when it can): no
// Windows build given, no agsfx.exe or DLL in it, no wine or Xvfb program.
std::string WhyWineIsUnavailable(Bits bits = Bits::x86);

// True when PGFX_REQUIRE_WINE=1: then an unavailable Wine is a failure.
bool WineRequired();

std::string AgsfxExePath(Bits bits = Bits::x86);    // <windows build>/agsfx.exe, which also replays
std::string WindowsDllPath(Bits bits = Bits::x86);  // <windows build>/ags_Pellborn_GFX.dll

// One Xvfb for this process, started on first use and stopped at exit, and
// the build's prefix, created under a lock on first use. Runs a Windows
// program under Wine in `directory`; `dllOverrides` is added to what
// WINEDLLOVERRIDES says ("d3dx9_43=d" runs it as on a machine without the
// DirectX runtime).
RunResult RunUnderWine(const std::vector<std::string>& argv, const std::string& directory, Bits bits = Bits::x86,
                       const std::string& dllOverrides = "");

}  // namespace pgfx::winecheck
