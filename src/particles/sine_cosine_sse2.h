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

// Taylor coefficients of sin(r)/r - 1 over r^2 and of cos(r) - 1 over r^2,
// by powers of r^2.
constexpr double kS[7] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800,
                          -1.0 / 1307674368000};
constexpr double kC[8] = {-1.0 / 2,          1.0 / 24,         -1.0 / 720,         1.0 / 40320,
                          -1.0 / 3628800,    1.0 / 479001600,  -1.0 / 87178291200, 1.0 / 20922789888000};

#ifdef PGFX_SINE_COSINE_SSE2
// Two angles in double precision, reducible ones only; the same operations
// as the one-angle version, lane by lane.
inline void SineCosinePair(__m128d x, __m128d& sines, __m128d& cosines) {
    const __m128d shift = _mm_set1_pd(kRoundingShift);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kTwoOverPi)), shift);
    const __m128d n = _mm_sub_pd(shifted, shift);
    const __m128i quadrant = _mm_castpd_si128(shifted);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(kHalfPiHigh))),
                                 _mm_mul_pd(n, _mm_set1_pd(kHalfPiLow)));
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d r4 = _mm_mul_pd(r2, r2);
    const __m128d r8 = _mm_mul_pd(r4, r4);
    auto pair = [&](double a, double b) { return _mm_add_pd(_mm_set1_pd(a), _mm_mul_pd(r2, _mm_set1_pd(b))); };
    // Estrin's scheme: short dependency chains.
    const __m128d sp = _mm_add_pd(_mm_add_pd(pair(kS[0], kS[1]), _mm_mul_pd(r4, pair(kS[2], kS[3]))),
                                  _mm_mul_pd(r8, _mm_add_pd(pair(kS[4], kS[5]), _mm_mul_pd(r4, _mm_set1_pd(kS[6])))));
    const __m128d cp = _mm_add_pd(_mm_add_pd(pair(kC[0], kC[1]), _mm_mul_pd(r4, pair(kC[2], kC[3]))),
                                  _mm_mul_pd(r8, _mm_add_pd(pair(kC[4], kC[5]), _mm_mul_pd(r4, pair(kC[6], kC[7])))));
    const __m128d s = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2), sp));
    const __m128d c = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(r2, cp));

    // Odd quadrants swap the two; bit 1 of the quadrant, and of quadrant + 1,
    // flips the sign of the sine and of the cosine.
    const __m128i one = _mm_set_epi32(0, 1, 0, 1);
    const __m128i odd = _mm_and_si128(quadrant, one);
    const __m128d swap = _mm_castsi128_pd(_mm_shuffle_epi32(_mm_cmpeq_epi32(odd, one), _MM_SHUFFLE(2, 2, 0, 0)));
    const __m128d sine = _mm_or_pd(_mm_and_pd(swap, c), _mm_andnot_pd(swap, s));
    const __m128d cosine = _mm_or_pd(_mm_and_pd(swap, s), _mm_andnot_pd(swap, c));
    const __m128i two = _mm_set_epi32(0, 2, 0, 2);
    const __m128d sineSign = _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(quadrant, two), 62));
    const __m128d cosineSign = _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(_mm_add_epi64(quadrant, one), two), 62));
    sines = _mm_xor_pd(sine, sineSign);
    cosines = _mm_xor_pd(cosine, cosineSign);
}

// Four reducible angles, each rounded to single precision once.
inline void SineCosineFour(__m128 angles, __m128& sines, __m128& cosines) {
    __m128d sLow, cLow, sHigh, cHigh;
    SineCosinePair(_mm_cvtps_pd(angles), sLow, cLow);
    SineCosinePair(_mm_cvtps_pd(_mm_movehl_ps(angles, angles)), sHigh, cHigh);
    sines = _mm_movelh_ps(_mm_cvtpd_ps(sLow), _mm_cvtpd_ps(sHigh));
    cosines = _mm_movelh_ps(_mm_cvtpd_ps(cLow), _mm_cvtpd_ps(cHigh));
}

// True when all four angles are below the reduction's limit in magnitude
// (false for infinities and NaN).
inline bool AllReducible(__m128 angles) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), angles);
    return _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kReducibleLimit))) == 0xF;
}
#endif

}  // namespace pgfx::sine_cosine
