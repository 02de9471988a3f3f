// Puts the frame's own global state back as it is at load, so that tests
// also pass when a whole test program runs in one process.
#pragma once

#include "display/display.h"
#include "plugin/frame_events.h"
#include "plugin/handshake.h"
#include "plugin/plugin_state.h"
#include "sprites/sprite_table.h"
#include "stage/stage_target.h"

namespace pgfx::testing {

inline void ResetFrameState() {
    // The device the plug-in made for itself under a driver without one.
    if (gPlugin.Stage != StageKind::None && gPlugin.Device) gPlugin.Device->Release();
    ResetStage();
    gPlugin = {};
    gHandshake.ScriptBusy = 0;
    gHandshake.DrawingBusy = 0;
    gHandshake.ScriptWaitBudget = 0;
    gHandshake.DrawingWaitBudget = 0;
    gDisplay = {};
    gClock = {};
    gHostViewport = {};
    gDrawListBegun = 0;
    gLastRoomSeen = 99999;
    gLastRoomSeenSecond = 99999;
    ResetFrameEvents();
}

}  // namespace pgfx::testing
