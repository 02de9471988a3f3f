// Engine and editor interfaces built from raw virtual tables: every slot is
// a stub that records its own slot number, so a test sees exactly which
// slot the plug-in called, with what. This checks the interface layout the
// real engine relies on (vtable first, then version and pluginId) rather
// than assuming it. Linux member calls only: `this` comes first, every
// argument used here travels in an integer register.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IAGSEngine;
class IAGSEditor;

namespace pgfx::testing {

struct HostCall {
    int slot;
    std::string text;          // the string argument, if the slot takes one
    std::intptr_t value = 0;   // the integer argument (RequestEventHook)
    const void* pointer = nullptr;  // the pointer argument (handler, header)
};

// Slot numbers of IAGSEngine on this platform, and of IAGSEditor.
constexpr int kAbortGameSlot = 0;
constexpr int kRegisterScriptFunctionSlot = 2;
constexpr int kRequestEventHookSlot = 4;
constexpr int kGetScriptFunctionAddressSlot = 40;
constexpr int kGetGraphicsDriverIDSlot = 82;
constexpr int kGetRenderStageDescSlot = 87;
constexpr int kRegisterScriptHeaderSlot = 2;
constexpr int kUnregisterScriptHeaderSlot = 3;

struct FakeEngine {
    explicit FakeEngine(std::int32_t version = 26);
    IAGSEngine* Interface() { return reinterpret_cast<IAGSEngine*>(this); }
    std::vector<HostCall> CallsTo(int slot) const;

    // Layout of the real object: virtual table pointer, version, pluginId.
    const void* const* vtable;
    std::int32_t version;
    std::int32_t pluginId = 0;

    std::vector<HostCall> calls;
    std::map<std::string, void*> scriptFunctions;  // answers of GetScriptFunctionAddress
    const char* driverId = "D3D9";                 // the answer of GetGraphicsDriverID
    // What GetRenderStageDesc fills in (world, view, projection), when set;
    // the Version each call came with is recorded as the call's value.
    bool fillsStage = false;
    float stage[48] = {};
};

struct FakeEditor {
    explicit FakeEditor(std::int32_t version = 1);
    IAGSEditor* Interface() { return reinterpret_cast<IAGSEditor*>(this); }

    const void* const* vtable;
    std::int32_t version;
    std::int32_t pluginId = 0;

    std::vector<HostCall> calls;
};

}  // namespace pgfx::testing
