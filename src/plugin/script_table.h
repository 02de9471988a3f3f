// The table of script functions and the script header built from it.
#pragma once

#include <cstddef>

namespace pgfx {

struct ScriptFunction {
    const char* name;         // the name registered with the engine
    const char* declaration;  // its line of the script header, without CR LF
    void* handler;            // the plug-in's handler (plugin/script_functions.h)
};

constexpr std::size_t kScriptFunctionCount = 78;
extern const ScriptFunction kScriptFunctions[kScriptFunctionCount];

// The script header handed to the editor: the 78 declaration lines, each
// ending in CR LF, then one more CR LF. Registration order, except that the
// 7th and 8th lines are swapped. The text lives for the whole run.
const char* ScriptHeader();
std::size_t ScriptHeaderLength();
// Gives back the header's text, for a host about to unload the library
// (PGFX_ReleaseForUnload); the header is not to be asked for after it.
void ReleaseScriptHeaderText();

}  // namespace pgfx
