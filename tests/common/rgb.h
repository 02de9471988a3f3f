// Colours as the blend rules compute them, for tests that work out what a
// frame should show: channels as real numbers from 0 to 255.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pgfx::testing {

struct Rgb {
    double r, g, b;
};

inline Rgb RgbOf(std::uint32_t argb) {
    return {static_cast<double>((argb >> 16) & 0xFF), static_cast<double>((argb >> 8) & 0xFF),
            static_cast<double>(argb & 0xFF)};
}

// The nearest levels, each held to 0..255; opaque.
inline std::uint32_t ToArgb(Rgb c) {
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
    return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// `src` over `dst` at source alpha `as` (0 to 1).
inline Rgb Over(Rgb src, Rgb dst, double as) {
    return {src.r * as + dst.r * (1 - as), src.g * as + dst.g * (1 - as), src.b * as + dst.b * (1 - as)};
}

}  // namespace pgfx::testing
