// The frame clock and the per-frame step of the display: the time since the
// previous frame, the viewport scroll, and the step the emitters advance by.
#include "display/display.h"

namespace pgfx {

FrameClock gClock;

void TickFrameClock() {
    const std::uint32_t now = GetTickCount();
    if (!gClock.HasTicked) {
        // No earlier tick to measure from: the first frame lasts 0 s rather
        // than the whole time since the system started.
        gClock.FrameSeconds = 0.0f;
        gClock.HasTicked = 1;
    } else {
        // Unsigned subtraction keeps the true difference across the wrap of
        // the 32-bit millisecond count.
        const std::uint32_t elapsed = now - gClock.LastTick;
        gClock.FrameSeconds = static_cast<float>(static_cast<double>(elapsed) / 1000.0);
    }
    gClock.LastTick = now;
}

float AdvanceFrame() {
    TickFrameClock();

    // The viewport enters twice over here, unlike at device initialisation;
    // emitter positions are placed with that doubled offset.
    FollowViewport(2.0);

    const double step = static_cast<double>(gClock.FrameSeconds) * static_cast<double>(gClock.TimeScalar);
    return static_cast<float>(step);
}

}  // namespace pgfx
