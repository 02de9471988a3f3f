// Drawing without the engine's Direct3D 9 device: into a 32-bit bitmap of
// the engine's (its "virtual screen", which plugin/virtual_screen.cpp asks
// for), under any graphics driver. The plug-in keeps a software Direct3D 9
// device of its own (the rasteriser of platform/d3d9), with a back buffer of
// the game's native size, so that everything above the device (channels,
// quads, particle buffers, textures) works exactly as it does on the
// engine's device; each group of channels is drawn straight into the bitmap
// or, where the engine composites it, through the two pictures of
// stage_pixels.h.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"
#include "render/placement.h"

namespace pgfx {

// What the engine's virtual screen is while the plug-in draws into it.
enum class StageKind : std::int32_t {
    None = 0,  // the plug-in draws on the engine's Direct3D 9 device
    // The Software driver: the surface being drawn, holding the picture so
    // far, so every blend is exact against it.
    Picture,
    // OpenGL, Direct3D 11 and the rest: a transparent bitmap that the engine
    // draws over the picture afterwards, with straight alpha.
    Overlay,
};

// The plug-in's own device for this path: a software device whose back
// buffer has the game's native size, in the states the engine's Direct3D 9
// renderer leaves, drawing on the calling thread. Null when the size is not
// usable (zero, negative, a side above 16384) or memory runs out.
IDirect3DDevice9* CreateStageDevice(std::int32_t width, std::int32_t height);

// Draws channels first .. first + 2 (ApplyFilterMode and three DrawChannel
// calls with `placement`, as a pass on the engine's device does) with the stage device into
// a width x height bitmap of 32-bit pixels given by its rows (the engine's
// raw surface). Returns the rectangle it drew into, [x1, x2) x [y1, y2),
// empty when nothing; the bitmap is not touched outside it.
D3DRECT DrawIntoBitmap(IDirect3DDevice9* stageDevice, StageKind kind, unsigned char** rows, int width, int height,
                       std::uint32_t first, const PixelMap& placement = PixelMap{});

// The largest side of a bitmap the stage draws into.
constexpr std::int32_t kLargestStageSide = 16384;

// Gives back the stage's memory (for tests and hosts that start over).
void ResetStage();

}  // namespace pgfx
