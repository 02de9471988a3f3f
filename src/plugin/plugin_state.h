// The plug-in's own state: the host interfaces, the life-cycle flags and the
// device captured from the first pre-screen-draw event. What the subsystems
// keep lives in their own records (display/, render/, sprites/, ...).
#pragma once

#include <cstdint>

#include "pgfx_platform.h"
#include "stage/stage_target.h"

class IAGSEngine;
class IAGSEditor;

namespace pgfx {

struct PluginState {
    IAGSEngine* Engine = nullptr;
    IAGSEditor* Editor = nullptr;
    std::int32_t Started = 0;

    std::int32_t InitialiseCalled = 0;
    // The engine's device (kept without a reference), or under any other
    // driver the plug-in's own (StageKind other than None), never released.
    IDirect3DDevice9* Device = nullptr;
    StageKind Stage = StageKind::None;
    std::int32_t DeviceInitialised = 0;
    std::int32_t PreloadDone = 0;
    std::int32_t PreloadFailed = 0;
    std::int32_t DrawingEnabled = 1;
};

extern PluginState gPlugin;

// Runs the device initialisation sequence on gPlugin.Device.
void InitialiseDevice();

// The host handed over another device after the first: everything made on
// the old one is given back and made again on `device`, which becomes
// gPlugin.Device (textures loaded again from their files, buffers made
// again, the picture measured on it); every handle scripts hold stays good.
// Nothing is called through the old device: it may be gone already.
void MoveToDevice(IDirect3DDevice9* device);

}  // namespace pgfx
