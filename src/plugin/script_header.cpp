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

// Not a static object, so never torn down with the library's static objects
// while an editor may still hold the pointer; only a host that unloads the
// library gives it back (ReleaseScriptHeaderText).
std::string*& HeaderSlot() {
    static std::string* text = new std::string(BuildScriptHeader());
    return text;
}

const std::string& HeaderText() { return *HeaderSlot(); }

}  // namespace

void ReleaseScriptHeaderText() {
    std::string*& text = HeaderSlot();
    delete text;
    text = nullptr;
}

const char* ScriptHeader() { return HeaderText().c_str(); }

std::size_t ScriptHeaderLength() { return HeaderText().size(); }

}  // namespace pgfx
