// How the engine's drawing events make up game frames.
//
// Engines from 3.5 on raise AGSE_PRESCREENDRAW once for every visible room
// viewport, each inside that viewport's batch, and then AGSE_PREGUIDRAW and
// AGSE_POSTSCREENDRAW once; older engines raise one of each. So a
// pre-screen draw that comes right after another, with none of the other
// events between them, is another viewport of the same game frame, and any
// other pre-screen draw begins a game frame. The tick count cannot tell the
// two apart: two frames may fall within one millisecond, and two viewports
// of one frame in two.
//
// The work of a game frame is then split in two, so that every way of
// drawing can use it: the frame step, once per game frame at its first
// pre-screen draw (emitters, fades' clock and the frame clock advance by the
// frame's time), and the passes, once per event (channels 0 to 2 at every
// pre-screen draw, in that viewport's place; 3 to 5 and 6 to 8 once).
#pragma once

#include <cstdint>

#include "render/placement.h"

namespace pgfx {

struct FrameEvents {
    // A pre-screen draw came since the last other drawing event or room entry.
    std::int32_t RoomPassOpen = 0;
    // The pre-screen draws of the current game frame so far, from 1.
    std::uint32_t RoomViewports = 0;
    // The current game frame's step has run and its room passes may draw
    // (clear in the frame the device arrived in, and after a failed preload).
    std::int32_t RoomPassesDraw = 0;
};

extern FrameEvents gFrameEvents;

// Notes an event as it arrives, before anything else looks at it (a event
// that the render handshake later drops still ends a room pass). True for
// an AGSE_PRESCREENDRAW that begins a game frame.
bool NoteDrawingEvent(int event);

// The frame step, at the first pre-screen draw of a game frame, once the
// device is initialised: textures released since the last step are let go,
// the built-in textures are loaded the first time, and then either (after a
// failed load) every emitter is released, or the clock ticks, the viewport
// is followed and the emitters advance. Returns whether the frame's room
// passes draw.
bool RunFrameStep();

// Draws channels first, first + 1 and first + 2 when drawing is switched
// on, moved by `placement` (render/placement.h).
void ChannelPass(std::uint32_t first, const PixelMap& placement = PixelMap{});

// Back to the state at load (tests that start over).
void ResetFrameEvents();

}  // namespace pgfx
