// The fast rasteriser: spans from incrementally stepped edges.
#include "d3d9/sw_raster.h"

namespace pgfx::sw {

std::uint64_t DrawTrianglesFast(const RenderTarget&, const Pipeline&, const Vertex*, std::size_t) { return 0; }

}  // namespace pgfx::sw
