// What a host session tells an observer: everything that crosses between the
// host and the plug-in, in the order it happens. agsfx records it for the
// Windows replay; tests use it to check the order of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/room_views.h"
#include "engine/script_call.h"
#include "engine/script_declarations.h"

namespace pgfx::host {

// The data an event carried: the device pointer, or 0.
enum class EventData { Zero, Device };

class HostObserver {
public:
    virtual ~HostObserver() = default;

    // AGS_EngineStartup was called.
    virtual void OnStartup() {}
    // The tick count and viewport for frame `frame` are set; the frame's
    // script callbacks come next.
    virtual void OnFrameStart(int /*frame*/, std::uint32_t /*ticks*/, int /*viewportX*/, int /*viewportY*/) {}
    // A script function was called with these arguments and gave `result`
    // (type Void for a void function).
    virtual void OnScriptCall(const ScriptDeclaration& /*function*/, const std::vector<ScriptValue>& /*arguments*/,
                              const ScriptValue& /*result*/) {}
    // The room background `path` was drawn into the back buffer.
    virtual void OnBackground(const std::string& /*path*/) {}
    // The stand-in for the engine's room objects (`gui` false) or GUI
    // (`gui` true), image `path` at native (x, y), was drawn at this point.
    virtual void OnLayer(bool /*gui*/, const std::string& /*path*/, int /*x*/, int /*y*/) {}
    // AGSE_ENTERROOM with data `room` is being delivered.
    virtual void OnEnterRoom(int /*room*/) {}
    // A drawing event is being delivered.
    virtual void OnEvent(int /*event*/, EventData /*data*/) {}
    // This frame's room viewports (empty: one over the whole screen), the
    // shake, and whether the screen is faded out and a room is shown; right
    // after OnFrameStart.
    virtual void OnFrameView(const std::vector<RoomViewport>& /*viewports*/, int /*shake*/, bool /*fadedOut*/,
                             bool /*roomShown*/) {}
    // The engine begins the batch of room viewport `index` as drawn (0 the
    // first), or the UI's (-1).
    virtual void OnBatch(int /*index*/) {}
    // The device was reset with a back buffer of width x height.
    virtual void OnResize(int /*width*/, int /*height*/) {}
    // AGS_EngineShutdown was called.
    virtual void OnShutdown() {}
};

}  // namespace pgfx::host
