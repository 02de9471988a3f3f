// Display geometry: the mapping from native game pixels to back-buffer
// pixels, read once from the device, the emitters' view of it, and the
// host's viewport.
#include "display/display.h"

#include <algorithm>

#include "render/renderer.h"

namespace pgfx {

DisplayGeometry gDisplay;
HostViewport gHostViewport;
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

// The target bound as render target 0 and the viewport on it, when the
// device can tell them; `backBuffer` is whether that target is the back
// buffer itself.
bool QueryBoundTarget(IDirect3DDevice9* device, bool& backBuffer, D3DVIEWPORT9& viewport) {
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || !target) return false;
    IDirect3DSurface9* back = nullptr;
    backBuffer = SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back == target;
    if (back) back->Release();
    D3DSURFACE_DESC desc{};
    const bool described = SUCCEEDED(target->GetDesc(&desc));
    target->Release();
    if (!described || FAILED(device->GetViewport(&viewport))) return false;
    // A viewport is kept only as far as it lies on its target.
    if (viewport.X >= desc.Width || viewport.Y >= desc.Height) return false;
    viewport.Width = std::min<DWORD>(viewport.Width, desc.Width - viewport.X);
    viewport.Height = std::min<DWORD>(viewport.Height, desc.Height - viewport.Y);
    return viewport.Width > 0 && viewport.Height > 0;
}

// The horizontal scroll offset for a viewport term: PictureLeft in native
// units less the term. Kept as a plain negation when the picture starts at
// the left edge, so that a viewport of 0 still gives -0.0 as it always has.
double ScrollX(double viewportTerm) {
    if (gDisplay.PictureLeft == 0.0f) return -viewportTerm;
    return static_cast<double>(gDisplay.PictureLeft) / static_cast<double>(gDisplay.ScaleX) - viewportTerm;
}

// Clamps a script-given native size for use as a back-buffer size.
std::uint32_t NonNegative(std::int32_t value) { return value > 0 ? static_cast<std::uint32_t>(value) : 0u; }

}  // namespace

namespace {

// The picture's fields of `geometry` for the device as it is bound now, with
// the given native size; the rest of the record is left alone. False, with
// nothing changed, when the device cannot give its back buffer.
bool MeasurePicture(IDirect3DDevice9* device, std::int32_t nativeWidth, std::int32_t nativeHeight,
                    DisplayGeometry& geometry) {
    DisplayGeometry& g = geometry;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!QueryBackBufferSize(device, width, height)) return false;
    g.PictureLeft = 0.0f;
    g.FromViewport = 0;
    bool backBuffer = true;
    D3DVIEWPORT9 viewport{0, 0, width, height, 0.0f, 1.0f};
    if (!QueryBoundTarget(device, backBuffer, viewport)) {
        backBuffer = true;
        viewport = {0, 0, width, height, 0.0f, 1.0f};
    }
    const bool wholeBackBuffer =
        backBuffer && viewport.X == 0 && viewport.Y == 0 && viewport.Width == width && viewport.Height == height;
    if (!wholeBackBuffer) {
        // The picture is the viewport: its size gives the scales, its corner
        // takes the place of the letterbox band on both axes.
        g.FromViewport = 1;
        g.PictureWidth = viewport.Width;
        g.PictureHeight = viewport.Height;
        g.PictureLeft = static_cast<float>(viewport.X);
        g.LetterboxOffset = static_cast<float>(viewport.Y);
        g.BackBufferWidth = viewport.X + viewport.Width;
        g.BackBufferHeight = viewport.Y + viewport.Height;
        g.ScaleX = AxisScale(viewport.Width, nativeWidth);
        g.ScaleY = AxisScale(viewport.Height, nativeHeight);
        return true;
    }

    g.BackBufferWidth = width;
    g.BackBufferHeight = height;
    g.LetterboxOffset = 0.0f;
    g.ScaleX = AxisScale(g.BackBufferWidth, nativeWidth);
    // The band is for a picture that falls short of the 480 lines at the
    // width's scale (320x200, 640x400); one that fills them (640x480,
    // 320x240) keeps them all.
    const bool fillsHeight = nativeHeight > 0 && static_cast<double>(nativeHeight) * static_cast<double>(g.ScaleX) >=
                                                     static_cast<double>(kLetterboxedHeight);
    if (height == kLetterboxedHeight && !fillsHeight) {
        g.LetterboxOffset = kLetterboxLines;
        g.BackBufferHeight = kLetterboxPictureHeight;
    }
    g.ScaleY = AxisScale(g.BackBufferHeight, nativeHeight);
    return true;
}

bool SamePicture(const DisplayGeometry& a, const DisplayGeometry& b) {
    return a.BackBufferWidth == b.BackBufferWidth && a.BackBufferHeight == b.BackBufferHeight &&
           a.ScaleX == b.ScaleX && a.ScaleY == b.ScaleY && a.LetterboxOffset == b.LetterboxOffset &&
           a.PictureLeft == b.PictureLeft && a.FromViewport == b.FromViewport &&
           a.PictureWidth == b.PictureWidth && a.PictureHeight == b.PictureHeight;
}

// The emitters' scale and cull rectangle for the picture as it is now.
void SetEmitterScaleAndCull() {
    SetEmitterScale(gDisplay.ScaleX, gDisplay.ScaleY);

    const double margin = static_cast<double>(kCullMargin);
    if (gDisplay.FromViewport) {
        // The same margins around the picture where it lies in the target.
        const double x = gDisplay.PictureLeft, y = gDisplay.LetterboxOffset;
        const double w = gDisplay.PictureWidth, h = gDisplay.PictureHeight;
        SetCullRect(static_cast<float>(x - margin * w), static_cast<float>(y - margin * h),
                    static_cast<float>(x + w + margin * w), static_cast<float>(y + h + margin * h));
    } else {
        const double w = static_cast<double>(gDisplay.BackBufferWidth);
        const double h = static_cast<double>(gDisplay.BackBufferHeight);
        SetCullRect(static_cast<float>(-margin * w), static_cast<float>(-margin * h),
                    static_cast<float>(w + margin * w), static_cast<float>(h + margin * h));
    }
}

}  // namespace

void SetupDisplayGeometry(IDirect3DDevice9* device) {
    // The scales stay those of the native size given so far, also when a
    // script gives another later.
    gDisplay.MeasuredNativeWidth = gDisplay.NativeWidth;
    gDisplay.MeasuredNativeHeight = gDisplay.NativeHeight;
    if (!MeasurePicture(device, gDisplay.NativeWidth, gDisplay.NativeHeight, gDisplay)) {
        // Without a back buffer to measure, draw 1:1 in native pixels and
        // assume no letterbox band.
        gDisplay.BackBufferWidth = NonNegative(gDisplay.NativeWidth);
        gDisplay.BackBufferHeight = NonNegative(gDisplay.NativeHeight);
        gDisplay.LetterboxOffset = 0.0f;
        gDisplay.ScaleX = 1.0f;
        gDisplay.ScaleY = 1.0f;
    }
    gRenderer.Picture = CurrentPictureMap();
}

void SetupEmitterView() {
    SetEmitterScaleAndCull();
    // At this point the viewport enters once; every later frame counts it
    // twice.
    FollowViewport(1.0);
}

bool RefreshDisplayGeometry(IDirect3DDevice9* device, PictureMap& before) {
    before = CurrentPictureMap();
    DisplayGeometry measured = gDisplay;
    // A device that cannot be measured now keeps the picture it had.
    if (!MeasurePicture(device, gDisplay.MeasuredNativeWidth, gDisplay.MeasuredNativeHeight, measured)) return false;
    if (SamePicture(measured, gDisplay)) return false;
    gDisplay = measured;
    gRenderer.Picture = CurrentPictureMap();
    SetEmitterScaleAndCull();
    return true;
}

PictureMap CurrentPictureMap() {
    return PictureMap{gDisplay.PictureLeft, gDisplay.LetterboxOffset, gDisplay.ScaleX, gDisplay.ScaleY};
}

void FollowViewport(double times) {
    // The engine's functions are called Y first, then X.
    gDisplay.ViewportReadY = ReadViewportY();
    gDisplay.ViewportReadX = ReadViewportX();
    const double vy = gDisplay.ViewportReadY;
    const double vx = gDisplay.ViewportReadX;
    const double letterbox = static_cast<double>(gDisplay.LetterboxOffset) / static_cast<double>(gDisplay.ScaleY);
    SetScrollOffset(static_cast<float>(ScrollX(times * vx)), static_cast<float>(letterbox - times * vy));
}

void SetEmitterScale(float sx, float sy) {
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

// Newer engines no longer register GetViewportX/GetViewportY; the look-up
// then gives null and the viewport reads as the room's origin.
int ReadViewportX() { return gHostViewport.X ? gHostViewport.X() : 0; }
int ReadViewportY() { return gHostViewport.Y ? gHostViewport.Y() : 0; }

}  // namespace pgfx
