// Display geometry: the mapping from native game pixels to back-buffer
// pixels, read once from the device, and the emitters' view of it.
#include "display/display.h"

#include "plugin/plugin_state.h"

namespace pgfx {

DisplayGeometry gDisplay;
std::int32_t gLastRoomSeen = 99999;
std::int32_t gLastRoomSeenSecond = 99999;

namespace {

// The engine letterboxes a 400-line game picture inside a 480-line back
// buffer, with 40 lines above it.
constexpr std::uint32_t kLetterboxedHeight = 480;
constexpr std::uint32_t kLetterboxPictureHeight = 400;
constexpr float kLetterboxLines = 40.0f;

// The cull rectangle reaches this fraction of the back-buffer size beyond
// each edge, so that particles drifting in from just outside are kept.
constexpr float kCullMargin = 0.2f;

// Back-buffer pixels per native pixel on one axis. A native size of zero or
// less cannot be divided by, and scripts may pass anything: the axis keeps
// a scale of 1.
float AxisScale(std::uint32_t backBuffer, std::int32_t native) {
    if (native <= 0) return 1.0f;
    return static_cast<float>(static_cast<double>(backBuffer) / static_cast<double>(static_cast<std::uint32_t>(native)));
}

// Width and height of back buffer 0, or false when the device cannot give a
// usable one.
bool QueryBackBufferSize(IDirect3DDevice9* device, std::uint32_t& width, std::uint32_t& height) {
    if (!device) return false;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) return false;
    D3DSURFACE_DESC desc{};
    const bool described = SUCCEEDED(surface->GetDesc(&desc));
    surface->Release();
    if (!described || desc.Width == 0 || desc.Height == 0) return false;
    width = desc.Width;
    height = desc.Height;
    return true;
}

// Clamps a script-given native size for use as a back-buffer size.
std::uint32_t NonNegative(std::int32_t value) { return value > 0 ? static_cast<std::uint32_t>(value) : 0u; }

}  // namespace

void SetupDisplayGeometry(IDirect3DDevice9* device) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!QueryBackBufferSize(device, width, height)) {
        // Without a back buffer to measure, draw 1:1 in native pixels and
        // assume no letterbox band.
        gDisplay.BackBufferWidth = NonNegative(gDisplay.NativeWidth);
        gDisplay.BackBufferHeight = NonNegative(gDisplay.NativeHeight);
        gDisplay.LetterboxOffset = 0.0f;
        gDisplay.ScaleX = 1.0f;
        gDisplay.ScaleY = 1.0f;
        return;
    }
    gDisplay.BackBufferWidth = width;
    gDisplay.BackBufferHeight = height;
    gDisplay.LetterboxOffset = 0.0f;
    if (height == kLetterboxedHeight) {
        gDisplay.LetterboxOffset = kLetterboxLines;
        gDisplay.BackBufferHeight = kLetterboxPictureHeight;
    }
    gDisplay.ScaleX = AxisScale(gDisplay.BackBufferWidth, gDisplay.NativeWidth);
    gDisplay.ScaleY = AxisScale(gDisplay.BackBufferHeight, gDisplay.NativeHeight);
}

void SetupEmitterView() {
    SetDisplayScale(gDisplay.ScaleX, gDisplay.ScaleY);

    const double margin = static_cast<double>(kCullMargin);
    const double w = static_cast<double>(gDisplay.BackBufferWidth);
    const double h = static_cast<double>(gDisplay.BackBufferHeight);
    SetCullRect(static_cast<float>(-margin * w), static_cast<float>(-margin * h),
                static_cast<float>(w + margin * w), static_cast<float>(h + margin * h));

    // The engine's functions are called Y first, then X. At this point the
    // viewport enters once; every later frame counts it twice.
    const double vy = ReadViewportY();
    const double vx = ReadViewportX();
    const double letterbox = static_cast<double>(gDisplay.LetterboxOffset) / static_cast<double>(gDisplay.ScaleY);
    SetScrollOffset(static_cast<float>(-vx), static_cast<float>(letterbox - vy));
}

void SetDisplayScale(float sx, float sy) {
    gDisplay.EmitterScaleX = sx;
    gDisplay.EmitterScaleY = sy;
}

void SetCullRect(float left, float top, float right, float bottom) {
    gDisplay.CullLeft = left;
    gDisplay.CullTop = top;
    gDisplay.CullRight = right;
    gDisplay.CullBottom = bottom;
}

void SetScrollOffset(float x, float y) {
    gDisplay.ScrollOffsetX = x;
    gDisplay.ScrollOffsetY = y;
}

}  // namespace pgfx
