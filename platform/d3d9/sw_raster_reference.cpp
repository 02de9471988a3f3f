// The reference rasteriser: every pixel centre of the bounding box is tested
// against the edge functions and shaded on its own. Plain and slow on
// purpose; the fast rasteriser must give exactly its pixels.
#include <algorithm>

#include "d3d9/sw_raster.h"
#include "d3d9/sw_raster_parts.h"
#include "d3d9/sw_setup.h"
#include "d3d9/sw_shade.h"

namespace pgfx::sw {

namespace {

bool Covered(const TriangleSetup& tri, int px, int py) {
    for (int e = 0; e < tri.edgeCount; ++e)
        if (tri.edges[e].At(px, py) < 0) return false;
    return true;
}

}  // namespace

std::uint64_t WalkReference(const RenderTarget& target, const Pipeline& pipeline, const TriangleSetup& tri,
                            const PixelRect& clip) {
    std::uint64_t drawn = 0;
    const int y0 = std::max(tri.ymin, clip.top), y1 = std::min(tri.ymax, clip.bottom - 1);
    const int x0 = std::max(tri.xmin, clip.left), x1 = std::min(tri.xmax, clip.right - 1);
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            if (!Covered(tri, px, py)) continue;
            std::uint32_t& dst = target.pixels[static_cast<std::size_t>(py) * target.Pitch() + px];
            std::uint32_t out;
            if (!ShadePixel(pipeline, tri.filter, DiffuseAt(tri, px, py), tri.planes[kPlaneS].At(px, py),
                            tri.planes[kPlaneT].At(px, py), dst, target.hasAlpha, out))
                continue;
            dst = out;
            ++drawn;
        }
    }
    return drawn;
}

std::uint64_t DrawTrianglesReference(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices,
                                     std::size_t triangleCount) {
    std::uint64_t drawn = 0;
    for (std::size_t i = 0; i < triangleCount; ++i) {
        TriangleSetup tri;
        if (SetupTriangle(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2], target, pipeline, tri))
            drawn += WalkReference(target, pipeline, tri, ClipOf(target));
    }
    return drawn;
}

}  // namespace pgfx::sw
