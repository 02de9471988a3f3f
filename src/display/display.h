// Display geometry (native game pixels to back-buffer pixels), the emitters'
// view of it, the frame clock and the two room-change memories.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"

namespace pgfx {

struct DisplayGeometry {
    std::int32_t NativeWidth = 0;
    std::int32_t NativeHeight = 0;
    std::uint32_t BackBufferWidth = 0;   // back-buffer pixels
    std::uint32_t BackBufferHeight = 0;  // 400 for a 480-line back buffer
    float ScaleX = 1.0f;                 // back-buffer pixels per native pixel
    float ScaleY = 1.0f;
    float LetterboxOffset = 0.0f;        // back-buffer lines above the picture
    // The emitters' view: their own scale pair, the cull rectangle (back-buffer
    // pixels) and the scroll offsets (native units added before scaling).
    float EmitterScaleX = 1.0f;
    float EmitterScaleY = 1.0f;
    float CullLeft = 0.0f;
    float CullTop = 0.0f;
    float CullRight = 0.0f;
    float CullBottom = 0.0f;
    float ScrollOffsetX = 0.0f;
    float ScrollOffsetY = 0.0f;
};

struct FrameClock {
    std::uint32_t LastTick = 0;  // GetTickCount at the previous tick, ms
    float FrameSeconds = 0.0f;   // seconds between the last two ticks
    float TimeScalar = 1.0f;     // applied before the emitters advance
    std::int32_t HasTicked = 0;  // the first tick measures a frame of 0 s
};

extern DisplayGeometry gDisplay;
extern FrameClock gClock;
extern std::int32_t gLastRoomSeen;        // 99999 at load
extern std::int32_t gLastRoomSeenSecond;  // 99999 at load

// Device initialisation, step 1: back-buffer size, the 480-line rule, scales.
void SetupDisplayGeometry(IDirect3DDevice9* device);
// Device initialisation, step 5: emitter scale, cull rectangle, scroll offsets.
void SetupEmitterView();

void SetDisplayScale(float sx, float sy);
void SetCullRect(float left, float top, float right, float bottom);
void SetScrollOffset(float x, float y);

// Ticks the clock, follows the viewport into the scroll offsets and advances
// the emitters by FrameSeconds * TimeScalar.
void AdvanceFrame();
void TickFrameClock();

}  // namespace pgfx
