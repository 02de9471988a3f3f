// Sines and cosines in double precision, two at a time with SSE2 and one at
// a time otherwise; both ways perform the same operations on the same
// values, so they give the same bits.
#include "particles/sine_cosine.h"

#include <bit>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PGFX_SINE_COSINE_SSE2 1
#endif

namespace pgfx {

namespace {

// pi/2 in two parts: the first has 33 significant bits, so that n times it
// is exact for |n| < 2^20, and the second is the rest.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// Adding 1.5 x 2^52 rounds to a whole number, which then sits in the low
// bits of the sum's pattern; subtracting it again gives the number.
constexpr double kRoundingShift = 6755399441055744.0;
constexpr float kReducibleLimit = 1048576.0f;

// Taylor coefficients of sin(r)/r - 1 over r^2 and of cos(r) - 1 over r^2,
// by powers of r^2.
constexpr double kS[7] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800,
                          -1.0 / 1307674368000};
constexpr double kC[8] = {-1.0 / 2,          1.0 / 24,         -1.0 / 720,         1.0 / 40320,
                          -1.0 / 3628800,    1.0 / 479001600,  -1.0 / 87178291200, 1.0 / 20922789888000};

void OneAngle(float angle, float& sine, float& cosine) {
    const double x = angle;
    const double shifted = x * kTwoOverPi + kRoundingShift;
    const double n = shifted - kRoundingShift;
    const std::uint64_t quadrant = std::bit_cast<std::uint64_t>(shifted);
    const double r = (x - n * kHalfPiHigh) - n * kHalfPiLow;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    // Estrin's scheme: short dependency chains.
    const double sp = ((kS[0] + r2 * kS[1]) + r4 * (kS[2] + r2 * kS[3])) + r8 * ((kS[4] + r2 * kS[5]) + r4 * kS[6]);
    const double cp = ((kC[0] + r2 * kC[1]) + r4 * (kC[2] + r2 * kC[3])) +
                      r8 * ((kC[4] + r2 * kC[5]) + r4 * (kC[6] + r2 * kC[7]));
    double s = r + r * r2 * sp;
    double c = 1.0 + r2 * cp;
    if (quadrant & 1) {
        const double t = s;
        s = c;
        c = t;
    }
    if (quadrant & 2) s = -s;
    if ((quadrant + 1) & 2) c = -c;
    sine = static_cast<float>(s);
    cosine = static_cast<float>(c);
}

bool Reducible(float angle) { return std::fabs(angle) < kReducibleLimit; }

void LibraryAngle(float angle, float& sine, float& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

#ifdef PGFX_SINE_COSINE_SSE2
// Two angles; the same operations as OneAngle, lane by lane.
void TwoAngles(const float* angles, float* sines, float* cosines) {
    const __m128d x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(angles))));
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
    const __m128d cosineSign =
        _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(_mm_add_epi64(quadrant, _mm_set_epi32(0, 1, 0, 1)), two), 62));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(sines), _mm_castps_si128(_mm_cvtpd_ps(_mm_xor_pd(sine, sineSign))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cosines),
                     _mm_castps_si128(_mm_cvtpd_ps(_mm_xor_pd(cosine, cosineSign))));
}
#endif

}  // namespace

void SineCosine(float angle, float& sine, float& cosine) {
    if (Reducible(angle)) {
        OneAngle(angle, sine, cosine);
    } else {
        LibraryAngle(angle, sine, cosine);
    }
}

void SineCosineMany(const float* angles, float* sines, float* cosines, std::uint32_t count) {
    std::uint32_t i = 0;
#ifdef PGFX_SINE_COSINE_SSE2
    for (; i + 2 <= count; i += 2) {
        if (Reducible(angles[i]) && Reducible(angles[i + 1])) {
            TwoAngles(angles + i, sines + i, cosines + i);
        } else {
            SineCosine(angles[i], sines[i], cosines[i]);
            SineCosine(angles[i + 1], sines[i + 1], cosines[i + 1]);
        }
    }
#endif
    for (; i < count; ++i) SineCosine(angles[i], sines[i], cosines[i]);
}

}  // namespace pgfx
