// The arithmetic of the particles' sines and cosines, shared by
// sine_cosine.cpp and the particle step, which takes four or eight at a time
// inside its own loop. Inline, so that the step keeps its values in
// registers.
#pragma once

#include <cstdint>

#include "particles/lanes.h"

namespace pgfx::sine_cosine {

// pi/2 in two parts: the first has 33 significant bits, so that n times it
// is exact for |n| < 2^20, and the second is the rest.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// Adding 1.5 x 2^52 rounds to a whole number, which then sits in the low
// bits of the sum's pattern; subtracting it again gives the number.
constexpr double kRoundingShift = 6755399441055744.0;
// Angles below this in magnitude are reduced here; the rest go to the library.
constexpr float kReducibleLimit = 1048576.0f;

// Minimax polynomials on [-pi/4, pi/4] in single precision (the classic
// Cephes coefficients): sin(r) = r + r z (S1 + z (S2 + z S3)) and
// cos(r) = 1 - z/2 + z^2 (C1 + z (C2 + z C3)), z = r^2.
constexpr float kS1 = -1.6666654611e-1f;
constexpr float kS2 = 8.3321608736e-3f;
constexpr float kS3 = -1.9515295891e-4f;
constexpr float kC1 = 4.166664568298827e-2f;
constexpr float kC2 = -1.388731625493765e-3f;
constexpr float kC3 = 2.443315711809948e-5f;

// Reducible angles in every lane of a vector of Four or Eight (lanes.h).
// The reduction by pi/2 runs in double precision, where it is exact enough
// for every reducible angle; the polynomials run in single precision. Lane
// by lane the same operations as the one-angle version in sine_cosine.cpp.
template <class L>
PGFX_ALWAYS_INLINE void SineCosineLanes(typename L::F angles, typename L::F& sines, typename L::F& cosines) {
    using F = typename L::F;
    using D = typename L::D;
    const D shift = L::SetDouble(kRoundingShift);
    auto reduce = [&](D x, D& shifted) PGFX_LAMBDA_INLINE {
        shifted = L::Add(L::Mul(x, L::SetDouble(kTwoOverPi)), shift);
        const D n = L::Sub(shifted, shift);
        return L::Sub(L::Sub(x, L::Mul(n, L::SetDouble(kHalfPiHigh))), L::Mul(n, L::SetDouble(kHalfPiLow)));
    };
    D shiftedLow, shiftedHigh;
    const D rLow = reduce(L::LowToDouble(angles), shiftedLow);
    const D rHigh = reduce(L::HighToDouble(angles), shiftedHigh);
    const F r = L::FromDoubles(rLow, rHigh);
    // The quadrant sits in the low word of each shifted sum.
    const auto quadrant = L::LowWords(shiftedLow, shiftedHigh);

    const F z = L::Mul(r, r);
    F s = L::Add(L::Mul(L::Set(kS3), z), L::Set(kS2));
    s = L::Mul(L::Add(L::Mul(s, z), L::Set(kS1)), z);
    s = L::Add(L::Mul(s, r), r);
    // r + r z P has the sign of r on the quarter turn, but at r = -0 the
    // sum of -0 and +0 is +0: the sign bit of r, or'ed in, gives sin(-0) =
    // -0 and changes nothing else.
    s = L::Or(s, L::And(r, L::Set(-0.0f)));
    F c = L::Add(L::Mul(L::Set(kC3), z), L::Set(kC2));
    c = L::Mul(L::Add(L::Mul(c, z), L::Set(kC1)), z);
    c = L::Add(L::Sub(L::Mul(c, z), L::Mul(L::Set(0.5f), z)), L::Set(1.0f));

    // Odd quadrants swap the two; bit 1 of the quadrant, and of quadrant + 1,
    // flips the sign of the sine and of the cosine.
    const auto one = L::SetInt(1), two = L::SetInt(2);
    const F odd = L::AsFloats(L::IntEqual(L::IntAnd(quadrant, one), one));
    const F sine = L::Or(L::And(odd, c), L::AndNot(odd, s));
    const F cosine = L::Or(L::And(odd, s), L::AndNot(odd, c));
    const F sineSign = L::AsFloats(L::template ShiftLeft<30>(L::IntAnd(quadrant, two)));
    const F cosineSign = L::AsFloats(L::template ShiftLeft<30>(L::IntAnd(L::IntAdd(quadrant, one), two)));
    sines = L::Xor(sine, sineSign);
    cosines = L::Xor(cosine, cosineSign);
}

// True when every lane is below the reduction's limit in magnitude (false
// for infinities and NaN).
template <class L>
PGFX_ALWAYS_INLINE bool AllReducible(typename L::F angles) {
    const typename L::F magnitude = L::AndNot(L::Set(-0.0f), angles);
    return L::Bits(L::Less(magnitude, L::Set(kReducibleLimit))) == L::kAllLanes;
}

}  // namespace pgfx::sine_cosine
