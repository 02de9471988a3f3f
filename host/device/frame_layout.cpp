/*
 * Works out where the game's picture lies for a render mode and a pair of sizes, and maps points
 * with the result. ComputeFrameLayout fills a FrameLayout once; PlaceLayer then uses its picture
 * and scales to place images in the bound target, while NativeToShown uses its shown rectangle to
 * find points on the back buffer. In native mode these are two different surfaces, so their
 * results must not be mixed.
 */
#include "device/frame_layout.h"

namespace pgfx::layout {

namespace {

// The engine of the back-buffer days letterboxed a picture that fell short
// of a 480-line back buffer: 400 lines, 40 lines down.
constexpr int kLetterboxedHeight = 480;
// The picture's height and its offset belong together: 40 + 400 + 40 lines make up the 480.
constexpr int kLetterboxPictureHeight = 400;
constexpr int kLetterboxLines = 40;

Rect Whole(int width, int height) { return Rect{0, 0, width, height}; }

}  // namespace

const char* RenderModeName(RenderMode mode) {
    switch (mode) {
        case RenderMode::BackBuffer: return "backbuffer";
        case RenderMode::Native: return "native";
        case RenderMode::Screen: return "screen";
    }
    return "backbuffer";
}

bool ParseRenderMode(std::string_view text, RenderMode& mode) {
    for (RenderMode m : {RenderMode::BackBuffer, RenderMode::Native, RenderMode::Screen}) {
        if (text == RenderModeName(m)) {
            mode = m;
            return true;
        }
    }
    return false;
}

Rect ProportionalFrame(int itemWidth, int itemHeight, int areaWidth, int areaHeight) {
    // An empty item or area takes the whole area, which also keeps the divisions below from
    // dividing by zero.
    if (itemWidth <= 0 || itemHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return Whole(areaWidth, areaHeight);
    const long long iw = itemWidth, ih = itemHeight, aw = areaWidth, ah = areaHeight;
    long long w, h;
    // Cross-multiplied in 64 bits to compare the aspects without rounding or int overflow. For
    // 320x200 in 1920x1080, 384000 > 345600, so the height is 1080, the width 320 * 1080 / 200 =
    // 1728 and the left edge (1920 - 1728) / 2 = 96.
    if (aw * ih > iw * ah) {  // the area is wider than the item: full height
        h = ah;
        w = iw * ah / ih;
    } else {
        w = aw;
        h = ih * aw / iw;
    }
    return Rect{static_cast<int>((aw - w) / 2), static_cast<int>((ah - h) / 2), static_cast<int>(w),
                static_cast<int>(h)};
}

FrameLayout ComputeFrameLayout(RenderMode mode, int nativeWidth, int nativeHeight, int backBufferWidth,
                               int backBufferHeight) {
    FrameLayout l;
    l.backBufferWidth = backBufferWidth;
    l.backBufferHeight = backBufferHeight;
    l.targetWidth = backBufferWidth;
    l.targetHeight = backBufferHeight;
    l.viewport = Whole(backBufferWidth, backBufferHeight);

    const bool hasNative = nativeWidth > 0 && nativeHeight > 0;
    // Returning here leaves the mode at BackBuffer and both scales at 1, whatever mode was asked
    // for.
    if (!hasNative) {
        // No native size known: the picture is the back buffer, pixel for pixel.
        l.picture = l.viewport;
        l.stretch = l.shown = l.picture;
        return l;
    }
    l.mode = mode;
    l.nativeWidth = nativeWidth;
    l.nativeHeight = nativeHeight;

    switch (mode) {
        case RenderMode::BackBuffer: {
            l.picture = l.viewport;
            const double across = static_cast<double>(backBufferWidth) / nativeWidth;
            // On 640x480, a 320x200 game scales to 400 lines and is letterboxed; a 320x240 game
            // reaches 480 and keeps the whole buffer.
            if (backBufferHeight == kLetterboxedHeight && nativeHeight * across < kLetterboxedHeight)
                l.picture = Rect{0, kLetterboxLines, backBufferWidth, kLetterboxPictureHeight};
            l.stretch = l.shown = l.picture;
            break;
        }
        case RenderMode::Native:
            l.targetIsBackBuffer = false;
            l.targetWidth = nativeWidth;
            l.targetHeight = nativeHeight;
            l.viewport = Whole(nativeWidth, nativeHeight);
            l.scissor = true;
            l.picture = l.viewport;
            l.stretch = l.shown = ProportionalFrame(nativeWidth, nativeHeight, backBufferWidth, backBufferHeight);
            break;
        case RenderMode::Screen:
            l.viewport = ProportionalFrame(nativeWidth, nativeHeight, backBufferWidth, backBufferHeight);
            l.scissor = true;
            l.picture = l.stretch = l.shown = l.viewport;
            break;
    }
    // Taken from the picture, not from the stretch, so native mode gets 1 here.
    l.scaleX = static_cast<double>(l.picture.width) / nativeWidth;
    l.scaleY = static_cast<double>(l.picture.height) / nativeHeight;
    return l;
}

Placement PlaceLayer(const FrameLayout& layout, Layer layer, int x, int y, int viewportX, int viewportY) {
    double nx = x, ny = y;
    if (layer != Layer::Gui) {
        nx -= viewportX;
        ny -= viewportY;
    }
    Placement p;
    p.scaleX = layout.scaleX;
    p.scaleY = layout.scaleY;
    p.x = layout.picture.x + nx * layout.scaleX;
    p.y = layout.picture.y + ny * layout.scaleY;
    return p;
}

void NativeToShown(const FrameLayout& layout, double x, double y, double& outX, double& outY) {
    // Without a native size the shown size stands in and cancels out, which leaves the point
    // unscaled.
    const double nw = layout.nativeWidth > 0 ? layout.nativeWidth : layout.shown.width;
    const double nh = layout.nativeHeight > 0 ? layout.nativeHeight : layout.shown.height;
    outX = layout.shown.x + x * layout.shown.width / nw;
    outY = layout.shown.y + y * layout.shown.height / nh;
}

}  // namespace pgfx::layout
