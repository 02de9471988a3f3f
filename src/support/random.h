// The random generator shared by the emitters and the layered fade: the
// classic 32-bit linear congruential generator that an unseeded C library
// rand() on Windows gives, the same on every platform. Never seeded by the
// plug-in; it starts from 1 at load.
#pragma once

#include <cstdint>

namespace pgfx {

// Next value, 0 to 32767.
int NextRandom();

// A random fraction (r mod 10000) / 10000 as single precision: one of the
// values 0, 0.0001, ..., 0.9999.
float NextRandomFraction();

// Puts the generator back in its load state (x = 1), or another state, for tests.
void ResetRandom(std::uint32_t state = 1);

}  // namespace pgfx
