// Sines and cosines in double precision, two at a time with SSE2 and one at
// a time otherwise; both ways perform the same operations on the same
// values, so they give the same bits.
#include "particles/sine_cosine.h"

#include <bit>
#include <cmath>

#include "particles/sine_cosine_sse2.h"

namespace pgfx {

namespace {

using namespace sine_cosine;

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
    __m128d sine, cosine;
    SineCosinePair(x, sine, cosine);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(sines), _mm_castps_si128(_mm_cvtpd_ps(sine)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cosines), _mm_castps_si128(_mm_cvtpd_ps(cosine)));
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
