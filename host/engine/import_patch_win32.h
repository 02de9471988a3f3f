// Redirects one imported function of a loaded module by rewriting its slot in
// the module's import address table, so that the module calls ours instead.
#pragma once

#include <windows.h>

namespace pgfx::host {

// Finds `function` imported by name from `dll` (compared without regard to
// case) in `module`'s import descriptors and points its slot at
// `replacement`. Returns false when the module does not import it.
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace pgfx::host
