// The plug-in's global state: host interfaces, the life-cycle flags and the
// device captured from the first pre-screen-draw event.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"
#include "textures/builtin_textures.h"

class IAGSEngine;
class IAGSEditor;

namespace pgfx {

// The engine's own script functions GetViewportX and GetViewportY.
using ViewportFunction = int (*)();

struct PluginState {
    IAGSEngine* Engine = nullptr;
    IAGSEditor* Editor = nullptr;
    std::int32_t Started = 0;
    ViewportFunction ViewportXFunction = nullptr;
    ViewportFunction ViewportYFunction = nullptr;

    std::int32_t InitialiseCalled = 0;
    IDirect3DDevice9* Device = nullptr;  // kept without a reference
    std::int32_t DeviceInitialised = 0;
    std::int32_t PreloadDone = 0;
    std::int32_t PreloadFailed = 0;
    std::int32_t DrawingEnabled = 1;
    std::int32_t DrawListBegun = 0;
};

extern PluginState gPlugin;

// The host's viewport position; (0, 0) when the engine has no such function.
int ReadViewportX();
int ReadViewportY();

// Runs the device initialisation sequence on gPlugin.Device.
void InitialiseDevice();

}  // namespace pgfx
