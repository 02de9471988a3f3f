// Where the game's picture lies in each of the AGS engine's three ways of
// rendering with Direct3D 9, and where the engine's own layers land in it.
// Portable code with no dependency but the C++ standard library: agsfx and
// the Windows replay host place everything from the same numbers.
//
//   backbuffer  the engine draws the room straight into the back buffer
//               (up to 3.4.0): the whole back buffer is bound with a viewport
//               covering it all and no scissor. The picture spans the back
//               buffer's width; a 480-line back buffer shows a 400-line picture
//               40 lines down, unless the native height scaled by the width's
//               scale already fills 480 lines.
//   native      3.4.1 and later by default: a render target of the game's
//               native size is bound during the drawing events, with viewport
//               and scissor on the whole of it; afterwards it is stretched onto
//               the back buffer at the largest proportional scale, centred.
//   screen      "render at screen resolution": the back buffer is bound with
//               viewport and scissor on the game's frame, the largest
//               proportional rectangle of the native size, centred.
//
// A native size of 0 or less (the scene gave none) always lays out as
// backbuffer with a picture covering the whole back buffer 1:1, which is how
// the hosts drew before they knew the native size.
#pragma once

#include <string>
#include <string_view>

namespace pgfx::layout {

enum class RenderMode { BackBuffer, Native, Screen };

// "backbuffer", "native", "screen".
const char* RenderModeName(RenderMode mode);
bool ParseRenderMode(std::string_view text, RenderMode& mode);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct FrameLayout {
    RenderMode mode = RenderMode::BackBuffer;
    int nativeWidth = 0;
    int nativeHeight = 0;
    int backBufferWidth = 0;
    int backBufferHeight = 0;

    // The target bound while the engine raises its drawing events: the back
    // buffer, or (native) a render target of the native size.
    bool targetIsBackBuffer = true;
    int targetWidth = 0;
    int targetHeight = 0;

    // The viewport set on that target, and whether the scissor test is on
    // (its rectangle is the viewport's).
    Rect viewport;
    bool scissor = false;

    // The game's picture in the bound target: where native pixel (0, 0)
    // begins and how many target pixels one native pixel spans.
    Rect picture;
    double scaleX = 1.0;
    double scaleY = 1.0;

    // native: where the native target is drawn on the back buffer afterwards.
    Rect stretch;
    // The game's picture as the player sees it on the back buffer.
    Rect shown;
};

FrameLayout ComputeFrameLayout(RenderMode mode, int nativeWidth, int nativeHeight, int backBufferWidth,
                               int backBufferHeight);

// The largest rectangle of the item's aspect that fits the area, centred in
// it (integer arithmetic, as the engine sizes its game frame).
Rect ProportionalFrame(int itemWidth, int itemHeight, int areaWidth, int areaHeight);

// Where an image of the engine's own layers lands in the bound target: its
// top-left corner and the target pixels per image pixel. The room
// background and room objects (characters, objects) are at room
// coordinates and scroll with the viewport; GUIs are at screen coordinates
// and do not scroll, as in AGS. Positions and the viewport are native pixels.
enum class Layer { Background, Objects, Gui };
struct Placement {
    double x = 0.0;
    double y = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
};
Placement PlaceLayer(const FrameLayout& layout, Layer layer, int x, int y, int viewportX, int viewportY);

// Where native point (x, y) of the game's picture is seen on the back
// buffer, as the player sees it (pixel coordinates, not rounded).
void NativeToShown(const FrameLayout& layout, double x, double y, double& outX, double& outY);

}  // namespace pgfx::layout
