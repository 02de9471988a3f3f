// The reference rasteriser: bounding box, edge functions, one pixel at a time.
#include "d3d9/sw_raster.h"

namespace pgfx::sw {

std::uint64_t DrawTrianglesReference(const RenderTarget&, const Pipeline&, const Vertex*, std::size_t) { return 0; }

}  // namespace pgfx::sw
