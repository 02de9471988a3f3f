// The arithmetic of the particles' sines and cosines, shared by
// sine_cosine.cpp and the particle step, which takes four at a time inside
// its own loop. Inline, so that the step keeps its values in registers.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PGFX_SINE_COSINE_SSE2 1
#endif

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

#ifdef PGFX_SINE_COSINE_SSE2
// Four reducible angles. The reduction by pi/2 runs in double precision,
// where it is exact enough for every reducible angle; the polynomials run
// in single precision, four lanes at once. Lane by lane the same operations
// as the one-angle version in sine_cosine.cpp.
inline void SineCosineFour(__m128 angles, __m128& sines, __m128& cosines) {
    const __m128d shift = _mm_set1_pd(kRoundingShift);
    auto reduce = [&](__m128d x, __m128d& shifted) {
        shifted = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kTwoOverPi)), shift);
        const __m128d n = _mm_sub_pd(shifted, shift);
        return _mm_cvtpd_ps(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(kHalfPiHigh))),
                                       _mm_mul_pd(n, _mm_set1_pd(kHalfPiLow))));
    };
    __m128d shiftedLow, shiftedHigh;
    const __m128 rLow = reduce(_mm_cvtps_pd(angles), shiftedLow);
    const __m128 rHigh = reduce(_mm_cvtps_pd(_mm_movehl_ps(angles, angles)), shiftedHigh);
    const __m128 r = _mm_movelh_ps(rLow, rHigh);
    // The quadrant sits in the low word of each shifted sum.
    const __m128i quadrant =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(shiftedLow), _mm_castpd_ps(shiftedHigh), _MM_SHUFFLE(2, 0, 2, 0)));

    const __m128 z = _mm_mul_ps(r, r);
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kS3), z), _mm_set1_ps(kS2));
    s = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(kS1)), z);
    s = _mm_add_ps(_mm_mul_ps(s, r), r);
    __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kC3), z), _mm_set1_ps(kC2));
    c = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(kC1)), z);
    c = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(c, z), _mm_mul_ps(_mm_set1_ps(0.5f), z)), _mm_set1_ps(1.0f));

    // Odd quadrants swap the two; bit 1 of the quadrant, and of quadrant + 1,
    // flips the sign of the sine and of the cosine.
    const __m128i one = _mm_set1_epi32(1);
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(quadrant, one), one));
    const __m128 sine = _mm_or_ps(_mm_and_ps(odd, c), _mm_andnot_ps(odd, s));
    const __m128 cosine = _mm_or_ps(_mm_and_ps(odd, s), _mm_andnot_ps(odd, c));
    const __m128i two = _mm_set1_epi32(2);
    const __m128 sineSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(quadrant, two), 30));
    const __m128 cosineSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(quadrant, one), two), 30));
    sines = _mm_xor_ps(sine, sineSign);
    cosines = _mm_xor_ps(cosine, cosineSign);
}

// True when all four angles are below the reduction's limit in magnitude
// (false for infinities and NaN).
inline bool AllReducible(__m128 angles) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), angles);
    return _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kReducibleLimit))) == 0xF;
}
#endif

}  // namespace pgfx::sine_cosine
