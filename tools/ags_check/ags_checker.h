// Type checking of AGS Script as far as the compiler's own rules go, plus
// the mistakes that compile but make the plug-in do nothing:
//   - calls: names the plug-in (or the engine table, or the scripts
//     themselves) do not declare, letter case, the number of arguments and
//     their types, followed through variables, expressions and results;
//   - int and float mixed in one operation, assigned, initialised or
//     returned across (AGS Script converts neither way by itself);
//   - escapes in strings: unknown ones, and control characters where a file
//     name goes;
//   - plug-in objects made in game_start, before the device is there.
// Each finding is one line: file:line:column: what is wrong and what to write.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ags_check/ags_engine.h"
#include "ags_check/ags_syntax.h"

namespace pgfx::ags {

struct Finding {
    Position at;
    std::string message;
};

// One file (or Markdown block) to check: its code, tokens and tree.
struct Unit {
    std::string code;
    Lexed lexed;
    ParseOutcome parsed;
};

Unit ReadUnit(std::string code, bool snippet);

class Checker {
public:
    // `plugin`: the plug-in's own functions, from its script header.
    explicit Checker(std::map<std::string, Signature> plugin);

    // What every unit can use: the functions, imports, enums and types that
    // any of them declares (a room script calls its global script's).
    void Share(const Unit& unit);

    // The findings for one unit, in order of position; fills in the types
    // of the unit's expressions (the Lua translation reads them).
    std::vector<Finding> Check(Unit& unit);

private:
    struct Impl;
    std::map<std::string, Signature> plugin_;
    std::map<std::string, Signature> shared_;
    std::map<std::string, Type> sharedVariables_;
    std::vector<std::string> types_;
};

}  // namespace pgfx::ags
