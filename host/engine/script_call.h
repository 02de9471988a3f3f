// Calling a plug-in's script function the way the engine does: through the
// registered address as a plain C function of 0 to 9 pointer-wide integer
// arguments, the result read back as a 32-bit int.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/script_declarations.h"

namespace pgfx::host {

// One script value as scripts see it. Int and Bool keep their value in
// `integer` (a Bool argument as 0 or 1; a Bool result as the plug-in returned
// it, true when not 0), Float in `real`, String in `text`.
struct ScriptValue {
    ScriptType type = ScriptType::Void;
    std::int32_t integer = 0;
    float real = 0.0f;
    std::string text;

    static ScriptValue Void() { return {}; }
    static ScriptValue Int(std::int32_t value) { return {ScriptType::Int, value, 0.0f, {}}; }
    static ScriptValue Float(float value) { return {ScriptType::Float, 0, value, {}}; }
    static ScriptValue Bool(bool value) { return {ScriptType::Bool, value ? 1 : 0, 0.0f, {}}; }
    static ScriptValue String(std::string value) { return {ScriptType::String, 0, 0.0f, std::move(value)}; }

    std::uint32_t FloatBits() const;
};

// The argument slot the engine passes for a value: an int sign-extended, a
// float's 32-bit pattern zero-extended, a bool as 0 or 1, a String as the
// address of its zero-terminated text (valid while `value` lives).
std::intptr_t ArgumentSlot(const ScriptValue& value);

// Calls `address` with `count` slots (at most 9) and returns the low 32 bits
// of the integer result register.
std::int32_t CallWithSlots(void* address, const std::intptr_t* slots, size_t count);

// "F expects 2 arguments (int a, float b), got 1"; "F expects no arguments, got 1".
std::string ArgumentCountError(const ScriptDeclaration& declaration, size_t given);

// Checks `arguments` against the declaration (number and types), calls, and
// turns the result into the declared type. On a mismatch nothing is called,
// false is returned and *error says which argument is wrong.
bool CallScriptFunction(void* address, const ScriptDeclaration& declaration,
                        const std::vector<ScriptValue>& arguments, ScriptValue& result, std::string* error);

}  // namespace pgfx::host
