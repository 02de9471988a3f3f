// Display geometry (native game pixels to back-buffer pixels), the emitters'
// view of it, the host's viewport, the frame clock and the two room-change
// memories.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"
#include "render/placement.h"

namespace pgfx {

// Two ways the game's picture is found. With the back buffer bound and a
// viewport covering it all (the engines of the back-buffer days, or any
// engine whose device is so set), the picture spans the back buffer's width,
// and a 480-line back buffer letterboxes a picture that falls short of 480
// lines at that scale into 400 lines, 40 down. Otherwise (today's engines,
// which bind a native-size render target, or the back buffer with the
// viewport on the game's frame) the picture is the viewport of the bound
// target. "Back buffer" below means the bound target.
struct DisplayGeometry {
    std::int32_t NativeWidth = 0;
    std::int32_t NativeHeight = 0;
    // The extent from the target's origin to the picture's far corner, which
    // the fades cover: the back buffer's size (400 lines for a letterboxed
    // 480-line one), or the viewport's right and bottom edges.
    std::uint32_t BackBufferWidth = 0;
    std::uint32_t BackBufferHeight = 0;
    float ScaleX = 1.0f;                 // back-buffer pixels per native pixel
    float ScaleY = 1.0f;
    float LetterboxOffset = 0.0f;        // back-buffer lines above the picture
    float PictureLeft = 0.0f;            // back-buffer pixels left of the picture
    std::int32_t FromViewport = 0;       // the picture is the viewport of the bound target
    std::uint32_t PictureWidth = 0;      // the viewport's size, when FromViewport
    std::uint32_t PictureHeight = 0;
    // The native size the scales were worked out for: the one given when
    // the device arrived, kept when a script gives another later.
    std::int32_t MeasuredNativeWidth = 0;
    std::int32_t MeasuredNativeHeight = 0;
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
    // The host's viewport as read when the scroll offsets were last set.
    std::int32_t ViewportReadX = 0;
    std::int32_t ViewportReadY = 0;
};

struct FrameClock {
    std::uint32_t LastTick = 0;  // GetTickCount at the previous tick, ms
    float FrameSeconds = 0.0f;   // seconds between the last two ticks
    float TimeScalar = 1.0f;     // applied before the emitters advance
    std::int32_t HasTicked = 0;  // the first tick measures a frame of 0 s
};

// The engine's own script functions GetViewportX and GetViewportY, looked up
// at engine start-up; null where the engine has none.
using ViewportFunction = int (*)();
struct HostViewport {
    ViewportFunction X = nullptr;
    ViewportFunction Y = nullptr;
};

extern DisplayGeometry gDisplay;
extern HostViewport gHostViewport;
extern FrameClock gClock;
extern std::int32_t gLastRoomSeen;        // 99999 at load
extern std::int32_t gLastRoomSeenSecond;  // 99999 at load

// The picture as it is placed now (render/placement.h).
PictureMap CurrentPictureMap();

// Device initialisation, step 1: back-buffer size, the 480-line rule, scales.
void SetupDisplayGeometry(IDirect3DDevice9* device);
// Device initialisation, step 5: emitter scale, cull rectangle, scroll offsets.
void SetupEmitterView();

// Measures the picture again, as at device initialisation, for the native
// size of then. The engine resets its device on a window resize, a switch to
// or from full screen or a change of vsync, and the back buffer and the game's
// frame in it may then differ; it does not tell plug-ins, so the frame step
// asks at every frame (a few calls on the device: see bench/). When the
// picture moved, the geometry, the emitters' scale and their cull rectangle
// follow it and true is returned; `before` is the map of the picture as it
// was.
bool RefreshDisplayGeometry(IDirect3DDevice9* device, PictureMap& before);

// Follows the viewport into the emitters' scroll offsets, the viewport
// counted `times` over (once at device initialisation, twice every frame
// after): PictureLeft in native units less times x the viewport's x, and the
// letterbox band in native units less times x its y.
void FollowViewport(double times);

// Plain stores of the emitters' view.
void SetEmitterScale(float sx, float sy);
void SetCullRect(float left, float top, float right, float bottom);
void SetScrollOffset(float x, float y);

// The host's viewport position; (0, 0) when the engine has no such function.
int ReadViewportX();
int ReadViewportY();

// Ticks the clock and follows the viewport into the scroll offsets. Returns
// the step the emitters advance by this frame: FrameSeconds * TimeScalar.
float AdvanceFrame();
void TickFrameClock();

}  // namespace pgfx
