// Sines and cosines, four at a time with SSE2 or one at a time; both ways
// perform the same operations on the same values, so they give the same
// bits.
#include "particles/sine_cosine.h"

#include <bit>
#include <cmath>

#include "particles/sine_cosine_lanes.h"
#include "support/exact_sine_cosine.h"

namespace pgfx {

namespace {

using namespace sine_cosine;

void OneAngle(float angle, float& sine, float& cosine) {
    const double x = angle;
    const double shifted = x * kTwoOverPi + kRoundingShift;
    const double n = shifted - kRoundingShift;
    const auto quadrant = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted));
    const auto r = static_cast<float>((x - n * kHalfPiHigh) - n * kHalfPiLow);
    const float z = r * r;
    float s = ((kS3 * z + kS2) * z + kS1) * z;
    s = s * r + r;
    // The sign bit of r or'ed in, as the lanes do: sin(-0) = -0.
    s = std::bit_cast<float>(std::bit_cast<std::uint32_t>(s) | (std::bit_cast<std::uint32_t>(r) & 0x80000000u));
    float c = ((kC3 * z + kC2) * z + kC1) * z;
    c = (c * z - 0.5f * z) + 1.0f;
    if (quadrant & 1) {
        const float t = s;
        s = c;
        c = t;
    }
    if (quadrant & 2) s = -s;
    if ((quadrant + 1) & 2) c = -c;
    sine = s;
    cosine = c;
}

bool Reducible(float angle) { return std::fabs(angle) < kReducibleLimit; }

// Angles beyond the reduction's limit, infinities and NaN: the exact
// evaluation, rounded to single precision.
void LargeAngle(float angle, float& sine, float& cosine) {
    double s = 0.0, c = 0.0;
    ExactSineCosine(angle, s, c);
    sine = static_cast<float>(s);
    cosine = static_cast<float>(c);
}


}  // namespace

void SineCosine(float angle, float& sine, float& cosine) {
    if (Reducible(angle)) {
        OneAngle(angle, sine, cosine);
    } else {
        LargeAngle(angle, sine, cosine);
    }
}

void SineCosineLanes(const float* angles, float* sines, float* cosines) {
    const __m128 x = _mm_loadu_ps(angles);
    if (sine_cosine::AllReducible<Four>(x)) {
        __m128 s, c;
        sine_cosine::SineCosineLanes<Four>(x, s, c);
        _mm_storeu_ps(sines, s);
        _mm_storeu_ps(cosines, c);
        return;
    }
    for (int lane = 0; lane < 4; ++lane) SineCosine(angles[lane], sines[lane], cosines[lane]);
}

void SineCosineMany(const float* angles, float* sines, float* cosines, std::uint32_t count) {
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) SineCosineLanes(angles + i, sines + i, cosines + i);
    for (; i < count; ++i) SineCosine(angles[i], sines[i], cosines[i]);
}

}  // namespace pgfx
