// Sines and cosines of many particle angles at once, single precision.
//
// The particle step turns every quad by its own angle each frame, and the
// sine and cosine were the largest part of the step. These reduce the angle
// by pi/2 in double precision (a two-part pi/2, exact enough for every angle
// below a million radians) and evaluate single-precision minimax polynomials
// on the quarter turn: at most 2 floats from the correctly rounded values
// and 1.57 ulp from the true ones (measured over every reducible float by
// tools/sine_error: sin 1.5621 ulp at 2265.60815, cos 1.5620 ulp at
// 12149.5947), the same on every platform and C library, four angles per
// instruction where SSE2 is there. Angles of a million radians or more,
// infinities and NaN go to the exact evaluation of
// support/exact_sine_cosine.h, so no C library function takes part.
#pragma once

#include <cstdint>

namespace pgfx {

void SineCosineMany(const float* angles, float* sines, float* cosines, std::uint32_t count);

// Exactly four angles, as the particle step takes them.
void SineCosineLanes(const float* angles, float* sines, float* cosines);

// One angle, by the same arithmetic.
void SineCosine(float angle, float& sine, float& cosine);

}  // namespace pgfx
