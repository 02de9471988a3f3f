// Triangle setup shared by both rasterisers, in integers so that they agree
// to the bit.
//
// Coverage. Vertex positions are snapped to 1/256 pixel. Each edge gives an
// integer edge function E(px, py) = a*px + b*py + c over pixel centres,
// which lie on integer coordinates; a pixel is covered when E >= 0 for every
// edge. The top-left rule is folded into c: an edge that is neither a top
// edge (horizontal, interior below) nor a left edge (interior to its right)
// has 1 subtracted, so a centre exactly on it is left out.
//
// Size. Triangles with a NaN or infinite position are dropped. Vertices
// within kGuardBand pixels of the origin are used as they are; a triangle
// reaching beyond that is first clipped to the guard band in double
// precision (coverage only: its colours and texture coordinates still come
// from the original vertices), giving a convex polygon of up to 7 edges.
// Only the rows and columns of the bounding box that lie inside the render
// target's clip rectangle (viewport and scissor) are ever visited.
//
// Attributes. Colour channels (in 0..255 levels) and texture coordinates (in
// texels: u times the texture width, v times its height) are planes
// value(px, py) = c0 + dx*px + dy*py in fixed point with kAttributeBits
// fraction bits, interpolated linearly in screen space (the vertices are
// pre-transformed with rhw 1). A colour channel at a pixel is the plane's
// value rounded to the nearest level and clamped to 0..255.
#pragma once

#include <cstdint>

#include "d3d9/sw_raster.h"

namespace pgfx::sw {

constexpr int kSubpixelBits = 8;
constexpr double kGuardBand = 1 << 20;
constexpr int kAttributeBits = 24;
constexpr int kMaxEdges = 7;

struct EdgeFunction {
    std::int64_t a, b, c;
    std::int64_t At(std::int64_t px, std::int64_t py) const { return a * px + b * py + c; }
};

struct Plane {
    std::int64_t c0, dx, dy;
    std::int64_t At(std::int64_t px, std::int64_t py) const { return c0 + dx * px + dy * py; }
    bool operator==(const Plane&) const = default;
};

// Attribute planes in the order alpha, red, green, blue, s, t.
enum { kPlaneA, kPlaneR, kPlaneG, kPlaneB, kPlaneS, kPlaneT, kPlaneCount };

struct TriangleSetup {
    int edgeCount = 0;
    EdgeFunction edges[kMaxEdges];
    int xmin = 0, xmax = -1, ymin = 0, ymax = -1;  // inclusive, inside the target
    Plane planes[kPlaneCount];
    bool flatColour = false;  // every colour gradient is 0
    Filter filter = Filter::Point;  // MINFILTER when the texture is minified, else MAGFILTER
};

// Sets up one triangle for drawing. False when nothing can be drawn: a NaN
// or infinite position, zero area, culled, or wholly outside the target.
bool SetupTriangle(const Vertex& v0, const Vertex& v1, const Vertex& v2, const RenderTarget& target,
                   const Pipeline& pipeline, TriangleSetup& out);

// True when two set-up triangles interpolate exactly the same values, so
// that spans of both may be shaded as one.
inline bool SamePlanes(const TriangleSetup& x, const TriangleSetup& y) {
    for (int i = 0; i < kPlaneCount; ++i)
        if (!(x.planes[i] == y.planes[i])) return false;
    return x.filter == y.filter;
}

inline int ColourLevel(std::int64_t value) {
    std::int64_t level = (value + (std::int64_t{1} << (kAttributeBits - 1))) >> kAttributeBits;
    return level < 0 ? 0 : level > 255 ? 255 : static_cast<int>(level);
}

}  // namespace pgfx::sw
