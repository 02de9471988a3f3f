// The script header handed to the editor, built from the script function
// table. The editor keeps only the pointer, so the text is built once and
// stays in place for as long as the library is loaded.
#include <string>
#include <utility>

#include "plugin/script_table.h"

namespace pgfx {

namespace {

std::string BuildScriptHeader() {
    // The header has always declared the 7th and 8th functions in the
    // opposite order to their registration; game projects see it that way.
    std::size_t order[kScriptFunctionCount];
    for (std::size_t i = 0; i < kScriptFunctionCount; ++i) order[i] = i;
    std::swap(order[6], order[7]);

    std::string text;
    for (std::size_t index : order) {
        text += kScriptFunctions[index].declaration;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

// Never destroyed: an editor may still hold the pointer while the library's
// static objects are being torn down.
const std::string& HeaderText() {
    static const std::string* const text = new std::string(BuildScriptHeader());
    return *text;
}

}  // namespace

const char* ScriptHeader() { return HeaderText().c_str(); }

std::size_t ScriptHeaderLength() { return HeaderText().size(); }

}  // namespace pgfx
