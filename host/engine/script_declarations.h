// Script function declarations as the plug-in's script header gives them:
//   import <result> <name>(<type> <parameter>, ...);
// The host marshals every call by these, as the engine's script compiler does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pgfx::host {

enum class ScriptType { Void, Int, Float, Bool, String };

// The type's name as scripts write it ("void", "int", "float", "bool", "String").
const char* ScriptTypeName(ScriptType type);

struct ScriptParameter {
    ScriptType type;
    std::string name;
};

struct ScriptDeclaration {
    std::string name;
    ScriptType result = ScriptType::Void;
    std::vector<ScriptParameter> parameters;
    std::string text;  // the header line, without its line end

    // "int SpriteHandle, float x, float y"
    std::string ParameterList() const;
};

// The engine passes at most nine arguments to a plug-in's function.
constexpr size_t kMaxScriptArguments = 9;

// Parses one "import ..." line. On failure returns false and says why.
bool ParseScriptDeclaration(std::string_view line, ScriptDeclaration& out, std::string* error);

// Parses a whole header: one declaration per line (CR LF or LF), empty lines
// allowed. On failure says which line is wrong and why.
bool ParseScriptHeader(std::string_view header, std::vector<ScriptDeclaration>& out, std::string* error);

}  // namespace pgfx::host
