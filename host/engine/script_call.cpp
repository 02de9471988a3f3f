/*
 * Calls a plug-in function through an untyped address, with the script declaration as the
 * description of its signature. CallScriptFunction checks the arguments against that declaration,
 * packs them into integer slots with ArgumentSlot, has CallWithSlots make the call and turns the
 * raw 32-bit result into a ScriptValue. Nothing is kept between calls, but String slots point into
 * the caller's arguments, which must outlive the call.
 */
#include "engine/script_call.h"

#include <cstring>

namespace pgfx::host {

// Copies the bytes, as reading the float through an integer pointer would break the aliasing
// rules; 1.0f gives 0x3F800000.
std::uint32_t ScriptValue::FloatBits() const {
    std::uint32_t bits;
    std::memcpy(&bits, &real, sizeof bits);
    return bits;
}

std::intptr_t ArgumentSlot(const ScriptValue& value) {
    switch (value.type) {
        case ScriptType::Int: return static_cast<std::intptr_t>(value.integer);
        // The bits are unsigned, so in a 64-bit slot the upper half is zero even for negative
        // numbers: -1.0f gives 0x00000000BF800000, while Int -1 sets all 64 bits.
        case ScriptType::Float: return static_cast<std::intptr_t>(value.FloatBits());
        case ScriptType::Bool: return value.integer ? 1 : 0;
        case ScriptType::String: return reinterpret_cast<std::intptr_t>(value.text.c_str());
        case ScriptType::Void: return 0;
    }
    return 0;
}

std::int32_t CallWithSlots(void* address, const std::intptr_t* s, size_t count) {
    using I = std::intptr_t;
    std::intptr_t result = 0;
    switch (count) {
        case 0: result = reinterpret_cast<I (*)()>(address)(); break;
        case 1: result = reinterpret_cast<I (*)(I)>(address)(s[0]); break;
        case 2: result = reinterpret_cast<I (*)(I, I)>(address)(s[0], s[1]); break;
        case 3: result = reinterpret_cast<I (*)(I, I, I)>(address)(s[0], s[1], s[2]); break;
        case 4: result = reinterpret_cast<I (*)(I, I, I, I)>(address)(s[0], s[1], s[2], s[3]); break;
        case 5: result = reinterpret_cast<I (*)(I, I, I, I, I)>(address)(s[0], s[1], s[2], s[3], s[4]); break;
        case 6:
            result = reinterpret_cast<I (*)(I, I, I, I, I, I)>(address)(s[0], s[1], s[2], s[3], s[4], s[5]);
            break;
        case 7:
            result = reinterpret_cast<I (*)(I, I, I, I, I, I, I)>(address)(s[0], s[1], s[2], s[3], s[4], s[5],
                                                                            s[6]);
            break;
        case 8:
            result = reinterpret_cast<I (*)(I, I, I, I, I, I, I, I)>(address)(s[0], s[1], s[2], s[3], s[4],
                                                                               s[5], s[6], s[7]);
            break;
        case 9:
            result = reinterpret_cast<I (*)(I, I, I, I, I, I, I, I, I)>(address)(s[0], s[1], s[2], s[3], s[4],
                                                                                  s[5], s[6], s[7], s[8]);
            break;
        // Above nine slots nothing is called, and the 0 returned looks the same as a real result
        // of 0.
        default: return 0;
    }
    // A function returning a 32-bit int need not define the upper half of a 64-bit register, so
    // that half is dropped.
    return static_cast<std::int32_t>(result);
}

std::string ArgumentCountError(const ScriptDeclaration& declaration, size_t given) {
    size_t wanted = declaration.parameters.size();
    std::string expected = wanted == 0 ? std::string("no arguments")
                                       : std::to_string(wanted) + (wanted == 1 ? " argument (" : " arguments (") +
                                             declaration.ParameterList() + ")";
    return declaration.name + " expects " + expected + ", got " + std::to_string(given);
}

bool CallScriptFunction(void* address, const ScriptDeclaration& declaration,
                        const std::vector<ScriptValue>& arguments, ScriptValue& result, std::string* error) {
    const auto& parameters = declaration.parameters;
    // Checked first, since the loop below indexes both vectors with the same i.
    if (arguments.size() != parameters.size()) {
        if (error) *error = ArgumentCountError(declaration, arguments.size());
        return false;
    }
    // Large enough for any declaration ParseScriptDeclaration accepts; one built by hand must keep
    // to the same limit.
    std::intptr_t slots[kMaxScriptArguments] = {};
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (arguments[i].type != parameters[i].type) {
            if (error)
                *error = declaration.name + ": argument " + std::to_string(i + 1) + " (" + parameters[i].name +
                         ") must be " + ScriptTypeName(parameters[i].type) + ", got " +
                         ScriptTypeName(arguments[i].type);
            return false;
        }
        slots[i] = ArgumentSlot(arguments[i]);
    }
    // Tested after the arguments, so that a wrong argument is reported even for an unregistered
    // function. `result` is still untouched here.
    if (!address) {
        if (error) *error = declaration.name + " is declared but has no registered address";
        return false;
    }
    std::int32_t raw = CallWithSlots(address, slots, parameters.size());
    switch (declaration.result) {
        case ScriptType::Int: result = ScriptValue::Int(raw); break;
        case ScriptType::Bool:  // kept as read, so that a result other than 0 or 1 shows
            result = ScriptValue::Bool(raw != 0);
            result.integer = raw;
            break;
        // For Void the raw value means nothing and is dropped.
        default: result = ScriptValue::Void(); break;
    }
    return true;
}

}  // namespace pgfx::host
