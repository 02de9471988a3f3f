// The script function table: every script function the plug-in registers, in
// registration order, with the header line that declares it
// (script_function_list.h) and its handler. The script header and the
// registration are both built from these rows.
#include "plugin/script_table.h"

#include "plugin/script_functions.h"

namespace pgfx {

namespace {
template <typename F>
void* Address(F* function) { return reinterpret_cast<void*>(function); }
}  // namespace

#define PGFX_SCRIPT_FUNCTION(name, declaration) {#name, declaration, Address(&script::name)},
const ScriptFunction kScriptFunctions[kScriptFunctionCount] = {
#include "plugin/script_function_list.h"
};
#undef PGFX_SCRIPT_FUNCTION

}  // namespace pgfx
