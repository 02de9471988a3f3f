// The one-pass bilinear span kernels' interface (sw_span_kernel.h defines
// them), and those built for AVX2 in sw_span_wide.cpp, to be called only
// where the processor runs AVX2 code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pgfx::sw {

// The arguments of one bilinear span, s and t already moved by half a texel.
struct BilinearSpan {
    const std::uint32_t* texels;
    std::size_t pitch;  // in texels
    std::int64_t s, t, ds, dt;
    std::uint32_t diffuse;
    std::uint32_t alphaRef;
    bool opaqueTexture;  // X8R8G8B8: the filtered alpha reads 255
};

// The blend and alpha test of a span kernel, as sw_span.cpp names them.
enum class KernelBlend : std::uint8_t { Replace, AlphaBlend, Additive, Darken };
enum class KernelTest : std::uint8_t { None, Greater };

// Shades n pixels (any number from 1) at dst; returns how many passed the
// alpha test.
using BilinearKernel = std::uint64_t (*)(const BilinearSpan&, std::uint32_t* dst, int n);

// The eight-pixel kernel for these states, or null in a build without AVX2.
BilinearKernel WideBilinearKernel(KernelBlend blend, KernelTest test, bool hasAlpha, bool turned);


}  // namespace pgfx::sw
