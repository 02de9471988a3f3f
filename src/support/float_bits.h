// Script floats arrive as their 32-bit pattern in an integer slot.
#pragma once

#include <bit>
#include <cstdint>

namespace pgfx {

inline float FloatFromBits(std::int32_t bits) { return std::bit_cast<float>(bits); }
inline std::int32_t BitsFromFloat(float value) { return std::bit_cast<std::int32_t>(value); }

}  // namespace pgfx
