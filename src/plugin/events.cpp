// The engine's events: capture of the device, the one-time preload, the
// frame step once per game frame and the three channel passes, all under the
// drawing side of the render handshake. Every path returns 0 so that other
// plug-ins see the event too; the handshake's guard lowers DrawingBusy on
// every one of them.
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "display/room_placement.h"
#include "fades/fades.h"
#include "particles/emitters.h"
#include "plugin/ags_interface.h"
#include "plugin/device_check.h"
#include "plugin/exports.h"
#include "plugin/frame_events.h"
#include "plugin/handshake.h"
#include "plugin/plugin_state.h"
#include "plugin/virtual_screen.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "stage/stage_target.h"
#include "support/inspection_hooks.h"
#include "textures/builtin_textures.h"
#include "textures/texture_cache.h"

namespace pgfx {

FrameEvents gFrameEvents;

namespace {

// Loads the six built-in textures once. The handles are not kept: their
// references pin the textures for the whole run, so that later loads of the
// same names share them. One missing file does not stop the others.
void RunPreload() {
    for (const char* file : kPreloadTextureFiles) {
        if (LoadTexture(file) == 0) gPlugin.PreloadFailed = 1;
    }
    gPlugin.PreloadDone = 1;
}

// Where this viewport's room channels are drawn: from the engine's own
// matrices of the batch being drawn, where it gives them (interface 25 and
// later, with Direct3D 9), and the target's viewport; as built otherwise.
PixelMap RoomPassPlacement() {
    IAGSEngine* engine = gPlugin.Engine;
    if (engine == nullptr || engine->version < ags::kRenderStageVersion || !EngineDrawsWithDirect3D9()) return {};
    ags::AGSRenderStageDesc desc{};
    desc.Version = ags::kRenderStageVersion;
    engine->GetRenderStageDesc(&desc);
    D3DVIEWPORT9 viewport{};
    if (FAILED(gPlugin.Device->GetViewport(&viewport))) return {};
    const StageMatrices matrices{desc.Matrixes.WorldMatrix, desc.Matrixes.ViewMatrix, desc.Matrixes.ProjMatrix};
    PixelMap placement;
    if (!RoomPlacement(matrices, viewport, CurrentPictureMap(), gDisplay.ViewportReadX, gDisplay.ViewportReadY,
                       placement))
        return {};
    return placement;
}

// A device handed over after the first one replaces it, once it has passed
// the same checks; data that is no device (0 from the other events of older
// hosts, a truncated pointer) changes nothing.
void FollowDevice(std::intptr_t data) {
    if (data == 0 || data == reinterpret_cast<std::intptr_t>(gPlugin.Device) || !EventDataIsDevice(data)) return;
    MoveToDevice(reinterpret_cast<IDirect3DDevice9*>(data));
}

// The plug-in's own device, with the game's native size (the engine's
// screen size when scripts gave none that can be used), for drawing into
// the engine's virtual screen.
IDirect3DDevice9* MakeStageDevice() {
    if (IDirect3DDevice9* device = CreateStageDevice(gDisplay.NativeWidth, gDisplay.NativeHeight)) return device;
    std::int32_t width = 0, height = 0, depth = 0;
    gPlugin.Engine->GetScreenDimensions(&width, &height, &depth);
    return CreateStageDevice(width, height);
}

// Decides, at the first pre-screen-draw event after Initialise, how the
// plug-in draws: on the device the engine's Direct3D 9 driver hands over
// with the event (when the data passes device_check.h's checks), or else
// into the engine's virtual screen with a device of its own. Under Direct3D
// 9, null data means the device is still to come: wait; data that is no
// device (a 64-bit engine's truncated pointer) draws through the virtual
// screen, which Direct3D 9 composites as every hardware driver does. Other
// drivers of engines from interface 19 on name themselves: Software's
// screen is the picture itself, the rest (OpenGL, Direct3D 11, a driver of
// no name) composite theirs. Older engines name none and pass a device only
// from Direct3D 9; their other drivers draw in software.
void ChooseDrawingPath(std::intptr_t data) {
    if (EventDataIsDevice(data)) {
        gPlugin.Device = reinterpret_cast<IDirect3DDevice9*>(data);
        InitialiseDevice();
        return;
    }
    IAGSEngine* engine = gPlugin.Engine;
    const bool namesDriver = engine != nullptr && engine->version >= ags::kDriverIdVersion;
    // Direct3D 9's device is still to come.
    if (namesDriver && data == 0 && EngineDrawsWithDirect3D9()) return;
    IDirect3DDevice9* device = MakeStageDevice();
    if (!device) return;
    const char* id = namesDriver ? engine->GetGraphicsDriverID() : nullptr;
    const bool software = !namesDriver || (id != nullptr && std::strcmp(id, ags::kSoftwareDriverId) == 0);
    gPlugin.Stage = software ? StageKind::Picture : StageKind::Overlay;
    gPlugin.Device = device;
    InitialiseDevice();
}

void OnPreScreenDraw(std::intptr_t data, bool beginsFrame) {
    if (!gPlugin.Device) {
        // The capturing frame draws nothing, in none of its viewports.
        ChooseDrawingPath(data);
        gFrameEvents.RoomPassesDraw = 0;
        return;
    }
    if (gPlugin.DeviceInitialised && gPlugin.Stage == StageKind::None) FollowDevice(data);
    if (beginsFrame) gFrameEvents.RoomPassesDraw = RunFrameStep() ? 1 : 0;
    if (!gFrameEvents.RoomPassesDraw) return;
    // Applied even with drawing off, so that the device's sampler states
    // follow the script's choice either way.
    ApplyFilterMode(gAnisotropicFilterFlag);
    ChannelPass(0, gPlugin.Stage == StageKind::None ? RoomPassPlacement() : PixelMap{});
}

}  // namespace

bool NoteDrawingEvent(int event) {
    switch (event) {
        case ags::AGSE_PRESCREENDRAW: {
            const bool begins = !gFrameEvents.RoomPassOpen;
            gFrameEvents.RoomPassOpen = 1;
            gFrameEvents.RoomViewports = begins ? 1 : gFrameEvents.RoomViewports + 1;
            return begins;
        }
        case ags::AGSE_PREGUIDRAW:
        case ags::AGSE_POSTSCREENDRAW:
        case ags::AGSE_ENTERROOM:
            gFrameEvents.RoomPassOpen = 0;
            return false;
        default:
            return false;
    }
}

bool RunFrameStep() {
    // Textures released since the last frame are let go now, when no pass
    // can still have them bound; a layered fade that is over gives back its
    // texture's reference, which goes the same way at the next frame.
    ReleasePendingTextures();
    GiveBackFinishedFadeTexture();
    if (!gPlugin.PreloadDone) RunPreload();
    if (gPlugin.PreloadFailed) {
        const ReleaseReasonScope reason(PGFX_RELEASED_MISSING_TEXTURE);
        ReleaseAllEmitters();
        return false;
    }
    // The engine may have reset its device since the last frame (a resize,
    // full screen): the picture is measured again before anything is placed
    // in it, and the sprites' stored values follow it.
    PictureMap before;
    if (RefreshDisplayGeometry(gPlugin.Device, before)) RescaleSprites(before, CurrentPictureMap());
    UpdateEmitters(AdvanceFrame());
    return true;
}

void ChannelPass(std::uint32_t first, const PixelMap& placement) {
    if (!gPlugin.DrawingEnabled) return;
    // Without the engine's device: into the event's virtual screen.
    if (gPlugin.Stage != StageKind::None) {
        StagePass(first, placement);
        return;
    }
    ApplyFilterMode(gAnisotropicFilterFlag);
    for (std::uint32_t channel = first; channel < first + 3; ++channel) DrawChannel(channel, placement);
}

void ResetFrameEvents() {
    gFrameEvents = FrameEvents{};
    ResetDeviceCheck();
    ResetVirtualScreen();
}

}  // namespace pgfx

extern "C" PGFX_EXPORT int AGS_EngineOnEvent(int event, std::intptr_t data) {
    using namespace pgfx;
    if (!gPlugin.InitialiseCalled) return 0;
    const bool beginsFrame = NoteDrawingEvent(event);
    DrawingSide drawing;
    if (!drawing.Held()) return 0;  // a script holds the shared state: drop the event
    if (!gPlugin.Started) return 0;

    if (event == ags::AGSE_PRESCREENDRAW) {
        OnPreScreenDraw(data, beginsFrame);
        return 0;
    }
    if (!gPlugin.DeviceInitialised) return 0;
    if ((event == ags::AGSE_PREGUIDRAW || event == ags::AGSE_POSTSCREENDRAW) && gPlugin.Stage == StageKind::None)
        FollowDevice(data);
    switch (event) {
    case ags::AGSE_ENTERROOM:
        UpdateEmitters(AdvanceFrame());
        break;
    case ags::AGSE_PREGUIDRAW:
        ChannelPass(3);
        // The fades' steps run on the drawing side too: they append to
        // channel 8, which a script's first sprite of a frame empties, and the
        // layered fade reads what VELT_GRAPHICS_FullScreenFadeOut_2 writes.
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
