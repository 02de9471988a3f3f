// Shading of horizontal spans for the fast rasteriser. A span is processed
// in chunks, stage by stage (diffuse, texels, stage 0, alpha test and
// blend), each stage by a loop chosen once per draw for the pipeline's
// states, so no state is looked at per pixel. Every loop computes exactly
// the arithmetic of sw_shade.h.
#pragma once

#include <cstdint>

#include "d3d9/sw_raster.h"
#include "d3d9/sw_setup.h"
#include "d3d9/sw_span_wide.h"

namespace pgfx::sw {

constexpr int kSpanChunk = 128;

class SpanShader {
public:
    SpanShader(const RenderTarget& target, const Pipeline& pipeline);

    // Shades pixels x0..x1 (inclusive, inside the target) of row y with the
    // triangle's planes; returns the number of pixels written.
    std::uint64_t Shade(const TriangleSetup& tri, int y, int x0, int x1);

private:
    // The chunked stages alone, for any part of a row.
    std::uint64_t ShadeStages(const TriangleSetup& tri, int y, int x0, int x1);

    const RenderTarget& target_;
    const Pipeline& pipeline_;
    // The sampler for each filter; which one runs depends on the triangle.
    void (*samplers_[2])(const TextureView&, std::int64_t, std::int64_t, std::int64_t, std::int64_t, int,
                         std::uint32_t*);
    void (*combine_)(const Pipeline&, const std::uint32_t*, bool, const std::uint32_t*, std::uint32_t*, int);
    std::uint64_t (*blend_)(const Pipeline&, const std::uint32_t*, std::uint32_t*, int);
    // Stage 0 and blending in one loop, for the plug-in's states (or null).
    std::uint64_t (*fused_)(const Pipeline&, std::uint32_t, const std::uint32_t*, std::uint32_t*, int);
    // The one-pass bilinear kernels for unturned and turned rows (or null).
    BilinearKernel kernels_[2] = {};
};

// Whether bilinear spans are shaded eight pixels at a time; on by default
// where the processor and the operating system run AVX2 code. Every width
// gives the same pixels. For tests and benchmarks; takes effect for draws
// that start after it. Returns whether it now does.
bool SetWideSpans(bool wanted);

}  // namespace pgfx::sw
