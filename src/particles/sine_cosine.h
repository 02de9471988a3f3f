// Sines and cosines of many particle angles at once, single precision.
//
// The particle step turns every quad by its own angle each frame, and one
// C-library sincosf call per particle was the largest part of the step. This
// computes each value in double precision (a two-part reduction by pi/2 and
// series good to 5e-17 on the quarter turn) and rounds it to single
// precision once: the correctly rounded sine and cosine for all but
// vanishingly rare angles, the same on every platform and C library, two
// angles per instruction where SSE2 is there. Angles of a million radians
// or more, infinities and NaN go to the C library.
#pragma once

#include <cstdint>

namespace pgfx {

void SineCosineMany(const float* angles, float* sines, float* cosines, std::uint32_t count);

// One angle, by the same arithmetic.
void SineCosine(float angle, float& sine, float& cosine);

}  // namespace pgfx
