#include "plugin/fake_host.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <typeinfo>
#include <utility>

#include "plugin/ags_interface.h"

namespace pgfx::testing {

namespace {

// More slots than either interface has, so that a call through a wrong slot
// number lands on a stub and shows up in the record instead of crashing.
constexpr std::size_t kTableSlots = 96;

std::intptr_t EngineCall(FakeEngine* engine, int slot, std::intptr_t a, std::intptr_t b) {
    HostCall call{slot, {}};
    switch (slot) {
    case kAbortGameSlot:
    case kGetScriptFunctionAddressSlot:
        call.text = reinterpret_cast<const char*>(a);
        break;
    case kRegisterScriptFunctionSlot:
        call.text = reinterpret_cast<const char*>(a);
        call.pointer = reinterpret_cast<const void*>(b);
        break;
    case kRequestEventHookSlot:
        call.value = static_cast<std::int32_t>(a);  // only the low 32 bits carry the int
        break;
    case kGetRenderStageDescSlot: {
        auto* desc = reinterpret_cast<ags::AGSRenderStageDesc*>(a);
        call.value = desc->Version;
        if (engine->fillsStage) std::copy(std::begin(engine->stage), std::end(engine->stage), desc->Matrixes.WorldMatrix);
        break;
    }
    default:
        break;
    }
    engine->calls.push_back(call);
    if (slot == kGetGraphicsDriverIDSlot) return reinterpret_cast<std::intptr_t>(engine->driverId);
    if (slot == kGetScriptFunctionAddressSlot) {
        auto found = engine->scriptFunctions.find(call.text);
        return found == engine->scriptFunctions.end() ? 0 : reinterpret_cast<std::intptr_t>(found->second);
    }
    return 0;
}

std::intptr_t EditorCall(FakeEditor* editor, int slot, std::intptr_t a) {
    HostCall call{slot, {}};
    if (slot == kRegisterScriptHeaderSlot || slot == kUnregisterScriptHeaderSlot)
        call.pointer = reinterpret_cast<const void*>(a);
    editor->calls.push_back(call);
    return 0;
}

template <int Slot>
std::intptr_t EngineStub(FakeEngine* self, std::intptr_t a, std::intptr_t b) {
    return EngineCall(self, Slot, a, b);
}

template <int Slot>
std::intptr_t EditorStub(FakeEditor* self, std::intptr_t a) {
    return EditorCall(self, Slot, a);
}

// A virtual table as the Itanium C++ ABI lays it out: the offset to the
// top of the object and the type information sit just before the slots the
// object points at. The type information names the interface itself, so
// that run-time checks of the dynamic type (UBSan's vptr check) accept it.
struct VirtualTable {
    std::ptrdiff_t offsetToTop;
    const std::type_info* type;
    std::array<const void*, kTableSlots> slots;
};

template <std::size_t... Slots>
VirtualTable EngineTable(std::index_sequence<Slots...>) {
    return {0, &typeid(IAGSEngine), {reinterpret_cast<const void*>(&EngineStub<static_cast<int>(Slots)>)...}};
}

template <std::size_t... Slots>
VirtualTable EditorTable(std::index_sequence<Slots...>) {
    return {0, &typeid(IAGSEditor), {reinterpret_cast<const void*>(&EditorStub<static_cast<int>(Slots)>)...}};
}

const VirtualTable kEngineTable = EngineTable(std::make_index_sequence<kTableSlots>());
const VirtualTable kEditorTable = EditorTable(std::make_index_sequence<kTableSlots>());

}  // namespace

FakeEngine::FakeEngine(std::int32_t engineVersion) : vtable(kEngineTable.slots.data()), version(engineVersion) {}

std::vector<HostCall> FakeEngine::CallsTo(int slot) const {
    std::vector<HostCall> matching;
    for (const HostCall& call : calls)
        if (call.slot == slot) matching.push_back(call);
    return matching;
}

FakeEditor::FakeEditor(std::int32_t editorVersion) : vtable(kEditorTable.slots.data()), version(editorVersion) {}

}  // namespace pgfx::testing
