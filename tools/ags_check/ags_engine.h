// The part of the AGS engine's own script API that the checker knows the
// types of: the functions, objects and members that scripts using this
// plug-in call most (IntToFloat, GetViewportX, Maths, System, player, ...).
// Everything else of the engine's is of unknown type to the checker, and so
// never reported.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ags_check/ags_syntax.h"

namespace pgfx::ags {

struct Signature {
    std::string name;          // as declared: "IntToFloat", "Maths::Sin"
    Type result;
    std::vector<Parameter> params;
    size_t required = 0;       // parameters without a default
    bool variadic = false;
    std::string declaration;   // for messages: "float IntToFloat(int value)"
};

struct EngineApi {
    std::map<std::string, Signature> functions;     // "IntToFloat"
    std::map<std::string, Signature> methods;       // "Maths.Sin", "Character.ChangeRoom"
    std::map<std::string, Type> attributes;         // "Maths.Pi", "Character.x"
    std::map<std::string, Type> globals;            // "player" -> Character; "Maths" -> Maths (static)
};

const EngineApi& Engine();

// A signature from a parsed function (a script's own, or an import).
Signature SignatureOf(const Function& f);

}  // namespace pgfx::ags
