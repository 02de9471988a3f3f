// AGS Script translated into Lua for agsfx, so that a script can be played
// as written: the manual's recipes are played this way by the docs build.
//
// The translation keeps AGS Script's meaning where Lua's differs: ints stay
// Lua integers and floats Lua floats (so the plug-in gets what the script's
// declarations say), int division and remainder truncate toward zero, an int
// in a condition is true when not 0, a comparison stored in an int is 0 or 1,
// arrays count from 0, and break, continue and switch work as in AGS Script.
// The chunk returns a table of the script's functions; the engine functions
// the script calls (IntToFloat, GetViewportX, Wait, player, ...) are globals
// the caller provides.
#pragma once

#include <string>

#include "ags_check/ags_checker.h"

namespace pgfx::ags {

// `unit` must have been checked without findings (the types are read from
// it). `origin` is named in the chunk's first line. False, and *why, for a
// construct the translation does not handle.
bool TranslateToLua(const Unit& unit, const std::string& origin, std::string& lua, std::string& why);

}  // namespace pgfx::ags
