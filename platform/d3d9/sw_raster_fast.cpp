// Placeholder: the fast rasteriser gives the reference's pixels until it is built.
#include "d3d9/sw_raster.h"

namespace pgfx::sw {

std::uint64_t DrawTrianglesFast(const RenderTarget& t, const Pipeline& p, const Vertex* v, std::size_t n) {
    return DrawTrianglesReference(t, p, v, n);
}

}  // namespace pgfx::sw
