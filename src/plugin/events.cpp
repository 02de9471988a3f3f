// The engine's events: capture of the device, the one-time preload, and the
// three channel passes of each frame, all under the drawing side of the
// render handshake. Every path returns 0 so that other plug-ins see the
// event too; the handshake's guard lowers DrawingBusy on every one of them.
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "fades/fades.h"
#include "particles/emitters.h"
#include "plugin/ags_interface.h"
#include "plugin/exports.h"
#include "plugin/handshake.h"
#include "plugin/plugin_state.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/inspection_hooks.h"
#include "textures/builtin_textures.h"
#include "textures/texture_cache.h"

namespace pgfx {

namespace {

// Draws three consecutive channels, when drawing is switched on.
void ChannelPass(std::uint32_t first) {
    if (!gPlugin.DrawingEnabled) return;
    ApplyFilterMode(gAnisotropicFilterFlag);
    for (std::uint32_t channel = first; channel < first + 3; ++channel) DrawChannel(channel);
}

// Loads the six built-in textures once. The handles are not kept: their
// references pin the textures for the whole run, so that later loads of the
// same names share them. One missing file does not stop the others.
void RunPreload() {
    for (const char* file : kPreloadTextureFiles) {
        if (LoadTexture(file) == 0) gPlugin.PreloadFailed = 1;
    }
    gPlugin.PreloadDone = 1;
}

// Engines of interface 19 and later name their graphics driver; only
// Direct3D 9's data is a device of ours to draw with (a Direct3D 11 driver
// passes its own device the same way). Older engines pass a device only
// from their Direct3D 9 driver.
bool EngineDrawsWithDirect3D9() {
    IAGSEngine* engine = gPlugin.Engine;
    if (engine == nullptr || engine->version < ags::kDriverIdVersion) return true;
    const char* id = engine->GetGraphicsDriverID();
    return id != nullptr && std::strcmp(id, ags::kDirect3D9DriverId) == 0;
}

void OnPreScreenDraw(std::intptr_t data) {
    if (!gPlugin.Device) {
        // The engine hands its device over with this event; null means a
        // renderer without one, so wait for a later event. The capturing
        // event itself draws nothing.
        if (data == 0) return;
        if (!EngineDrawsWithDirect3D9()) return;
        gPlugin.Device = reinterpret_cast<IDirect3DDevice9*>(data);
        InitialiseDevice();
        return;
    }
    // Textures released since the last frame are let go now, when no pass
    // can still have them bound.
    ReleasePendingTextures();
    if (!gPlugin.PreloadDone) RunPreload();
    if (gPlugin.PreloadFailed) {
        const ReleaseReasonScope reason(PGFX_RELEASED_MISSING_TEXTURE);
        ReleaseAllEmitters();
        return;
    }
    UpdateEmitters(AdvanceFrame());
    // Applied even with drawing off, so that the device's sampler states
    // follow the script's choice either way.
    ApplyFilterMode(gAnisotropicFilterFlag);
    ChannelPass(0);
}

}  // namespace

}  // namespace pgfx

extern "C" PGFX_EXPORT int AGS_EngineOnEvent(int event, std::intptr_t data) {
    using namespace pgfx;
    if (!gPlugin.InitialiseCalled) return 0;
    DrawingSide drawing;
    if (!drawing.Held()) return 0;  // a script holds the shared state: drop the event
    if (!gPlugin.Started) return 0;

    if (event == ags::AGSE_PRESCREENDRAW) {
        OnPreScreenDraw(data);
        return 0;
    }
    if (!gPlugin.DeviceInitialised) return 0;
    switch (event) {
    case ags::AGSE_ENTERROOM:
        UpdateEmitters(AdvanceFrame());
        break;
    case ags::AGSE_PREGUIDRAW:
        ChannelPass(3);
        drawing.Leave();
        // The fades' steps run outside the handshake: they only append
        // quads to a channel that is drawn at the post-screen-draw event.
        RunPlainFade();
        RunLayeredFade();
        break;
    case ags::AGSE_POSTSCREENDRAW:
        ChannelPass(6);
        // The next sprite added to the draw list starts a fresh frame.
        gDrawListBegun = 0;
        NoteFrameEnded();
        break;
    default:
        break;
    }
    return 0;
}
