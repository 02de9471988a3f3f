// The shared random generator: x = x * 214013 + 2531011 (mod 2^32), result
// bits 16..30 of the new state. Unsigned arithmetic gives the wrap-around.
#include "support/random.h"

namespace pgfx {

namespace {
std::uint32_t gRandomState = 1;
}  // namespace

int NextRandom() {
    gRandomState = gRandomState * 214013u + 2531011u;
    return static_cast<int>((gRandomState >> 16) & 0x7FFFu);
}

float NextRandomFraction() {
    // The quotient is rounded once, to single precision.
    return static_cast<float>(NextRandom() % 10000) / 10000.0f;
}

void ResetRandom(std::uint32_t state) { gRandomState = state; }

}  // namespace pgfx
