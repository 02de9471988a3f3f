// On Windows the file system itself finds the plug-in's Windows names,
// whatever their letter case and separators.
#include "d3dx/windows_path.h"

namespace pgfx::d3dx {

std::string ResolveWindowsPath(const std::string& windowsName) { return windowsName; }

}  // namespace pgfx::d3dx
