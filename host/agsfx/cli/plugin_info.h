// agsfx header, about and functions: what a plug-in tells the editor, read
// the way the editor reads it, printed on stdout.
#pragma once

#include <string>

namespace agsfx {

// `pluginPath` is absolute, or empty for the plug-in beside agsfx. Each
// returns 0, or 1 with the reason on stderr.

// The script header the plug-in gives the editor, byte for byte.
int PrintScriptHeader(const std::string& pluginPath);
// The editor's about box ("caption: ...", "text: ..."), and agsfx's version.
int PrintAboutBox(const std::string& pluginPath);
// Every function the plug-in registers at start-up with its declaration in
// the script header; fails when one has none.
int PrintFunctions(const std::string& pluginPath);

}  // namespace agsfx
