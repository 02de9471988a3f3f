// The rasterisers in steps, for drawing one draw in pieces of its target
// (sw_tiles.h): its triangles are set up once, for the whole target and its
// clip rectangle, and then walked inside any number of smaller rectangles.
// Walking every piece gives exactly the pixels, and the pixel count, of
// drawing the triangles at once, since each pixel sees the same triangles
// in the same order and nothing else depends on the cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d9/sw_raster.h"
#include "d3d9/sw_setup.h"
#include "d3d9/sw_span.h"

namespace pgfx::sw {

// A rectangle of pixels: left and top included, right and bottom not.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
constexpr int kNoLimit = 1 << 30;

inline PixelRect ClipOf(const RenderTarget& target) {
    return {target.clipLeft, target.clipTop, target.clipRight, target.clipBottom};
}
inline void SetClip(RenderTarget& target, const PixelRect& clip) {
    target.clipLeft = clip.left;
    target.clipTop = clip.top;
    target.clipRight = clip.right;
    target.clipBottom = clip.bottom;
}
inline PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
            a.bottom < b.bottom ? a.bottom : b.bottom};
}

// A set-up triangle with no pixel to draw.
inline void MarkEmpty(TriangleSetup& tri) {
    tri.xmin = 0;
    tri.xmax = -1;
    tri.ymin = 0;
    tri.ymax = -1;
}
inline bool IsEmpty(const TriangleSetup& tri) { return tri.xmin > tri.xmax || tri.ymin > tri.ymax; }

// Sets up triangles 0 .. triangleCount-1 (vertices 3i, 3i+1, 3i+2); one that
// draws nothing is marked empty.
void SetupTriangles(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices,
                    std::size_t triangleCount, TriangleSetup* out);

// The fast rasteriser on one set-up triangle, or on two in draw order (the
// two of a quad, which it walks together), inside clip. Empty ones are skipped.
std::uint64_t WalkFast(SpanShader& shader, const TriangleSetup& first, const TriangleSetup* second,
                       const PixelRect& clip);

// The reference rasteriser on one set-up triangle, inside clip.
std::uint64_t WalkReference(const RenderTarget& target, const Pipeline& pipeline, const TriangleSetup& tri,
                            const PixelRect& clip);

}  // namespace pgfx::sw
