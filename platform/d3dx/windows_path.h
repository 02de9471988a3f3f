// Windows file names on a POSIX file system: the plug-in names its textures
// the Windows way ("DATA\TEXTURES\TGA\Smoke.tga"), so backslashes are
// separators and, when a component's exact spelling is missing, the first
// entry that matches it ignoring ASCII letter case is taken, as a Windows
// file system would find it.
#pragma once

#include <string>

namespace pgfx::d3dx {

// The POSIX path that `windowsName` names. Relative names stay relative to
// the current working directory. Each component is matched exactly when it
// exists, otherwise by the alphabetically first case-insensitive match in
// its folder. When no match exists the name is returned with its
// separators converted, so opening it fails as "not found".
std::string ResolveWindowsPath(const std::string& windowsName);

}  // namespace pgfx::d3dx
