#include "engine/plugin_inspector.h"

namespace pgfx::host {

PluginInspector::PluginInspector(const PluginLibrary& library) {
    inspect_ = reinterpret_cast<decltype(inspect_)>(library.Symbol("PGFX_Inspect"));
    inspectHandle_ = reinterpret_cast<decltype(inspectHandle_)>(library.Symbol("PGFX_InspectHandle"));
}

bool PluginInspector::Read(PgfxInspection& out) const {
    return inspect_ && inspect_(&out, sizeof out) == 1;
}

bool PluginInspector::Handle(PgfxHandleKind kind, std::int32_t handle, PgfxHandleState& out) const {
    return inspectHandle_ && inspectHandle_(kind, handle, &out, sizeof out) == 1;
}

const char* ReleaseReasonText(std::int32_t reason) {
    switch (reason) {
        case PGFX_RELEASED_BY_SCRIPT: return "released by VELT_PARTICLE_EMITTER_Release";
        case PGFX_RELEASED_BY_RELEASE_ALL: return "released by VELT_PARTICLE_EMITTER_ReleaseAll";
        case PGFX_RELEASED_LIFE_RAN_OUT:
            return "released itself: its life was not above 0 and it had no live particles";
        case PGFX_RELEASED_MISSING_TEXTURE:
            return "released because a built-in texture is missing (every frame then releases all emitters)";
        case PGFX_RELEASED_DEVICE_INITIALISED: return "released when the device arrived and the emitters started afresh";
    }
    return "released";
}

}  // namespace pgfx::host
