// The plug-in's read-only inspection entry points, as a host reaches them in
// the loaded library (a plug-in without them, such as an older build, simply
// reports nothing). agsfx's diagnostics and the preview window use it.
#pragma once

#include <cstdint>

#include "plugin/inspection.h"
#include "engine/plugin_library.h"

namespace pgfx::host {

class PluginInspector {
public:
    explicit PluginInspector(const PluginLibrary& library);

    bool available() const { return inspect_ != nullptr && inspectHandle_ != nullptr; }
    // The plug-in's counts now; false when it offers no inspection.
    bool Read(PgfxInspection& out) const;
    // What `handle` of `kind` names now; false when it offers no inspection.
    bool Handle(PgfxHandleKind kind, std::int32_t handle, PgfxHandleState& out) const;

private:
    int (*inspect_)(PgfxInspection*, std::uint32_t) = nullptr;
    int (*inspectHandle_)(std::int32_t, std::int32_t, PgfxHandleState*, std::uint32_t) = nullptr;
};

// The text of a release reason, as a sentence's end: "released by
// VELT_PARTICLE_EMITTER_Release", "released itself: its life ran out ...".
const char* ReleaseReasonText(std::int32_t reason);

}  // namespace pgfx::host
