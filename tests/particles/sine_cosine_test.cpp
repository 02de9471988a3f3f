// The particle step's sine and cosine: within 2 floats of the correctly
// rounded values of the double precision library functions, the same four
// at a time as one at a time, and the library's own values where the
// reduction does not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "particles/sine_cosine.h"

namespace {

using pgfx::SineCosine;
using pgfx::SineCosineMany;

std::vector<float> SweptAngles() {
    std::vector<float> angles;
    // Dense near zero and the quarter turns, sparser further out, up to the
    // end of the reduction.
    for (float x = -7.0f; x < 7.0f; x += 0.000137f) angles.push_back(x);
    for (float x = 7.0f; x < 1048000.0f; x *= 1.0003f) {
        angles.push_back(x);
        angles.push_back(-x);
    }
    // Every float near a few multiples of pi/2, where the reduced angle is
    // smallest and its rounding counts most.
    for (double k : {1.0, 2.0, 3.0, 4.0, 101.0, 4097.0, 654321.0}) {
        float x = static_cast<float>(k * 1.5707963267948966);
        for (int i = 0; i < 200; ++i) x = std::nextafter(x, 0.0f);
        for (int i = 0; i < 400; ++i, x = std::nextafter(x, 2.0e6f)) angles.push_back(x);
    }
    // Angles that a turning particle reaches frame after frame.
    for (float speed : {0.37f, -3.3f, 12.5f}) {
        float angle = 0.1f;
        for (int frame = 0; frame < 200000; ++frame) {
            angle += speed * (1.0f / 60.0f);
            if (frame % 7 == 0) angles.push_back(angle);
        }
    }
    for (float tiny : {1e-30f, -1e-20f, 1e-8f, 3.0e-4f}) angles.push_back(tiny);
    // Where tools/sine_error found the largest errors: 1.56 ulp from the
    // true value, 2 floats from the correctly rounded one.
    for (float worst : {2265.60815f, 12149.5947f, 3.65049887f, 3.65275478f, 19.9103355f}) angles.push_back(worst);
    return angles;
}

// How many floats lie between a and b.
std::int64_t UlpsApart(float a, float b) {
    auto ordered = [](float f) {
        std::int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? -static_cast<std::int64_t>(i & 0x7FFFFFFF) : static_cast<std::int64_t>(i);
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

TEST(SineCosine, IsWithinTwoUlpAndTheSameFourAtATimeAcrossTheReducibleRange) {
    const std::vector<float> angles = SweptAngles();
    std::vector<float> sines(angles.size()), cosines(angles.size());
    SineCosineMany(angles.data(), sines.data(), cosines.data(), static_cast<std::uint32_t>(angles.size()));
    std::int64_t worst = 0;
    int wrong = 0;
    for (size_t i = 0; i < angles.size() && wrong < 10; ++i) {
        const float wantSine = static_cast<float>(std::sin(static_cast<double>(angles[i])));
        const float wantCosine = static_cast<float>(std::cos(static_cast<double>(angles[i])));
        float oneSine, oneCosine;
        SineCosine(angles[i], oneSine, oneCosine);
        if (std::memcmp(&oneSine, &sines[i], sizeof oneSine) != 0 ||
            std::memcmp(&oneCosine, &cosines[i], sizeof oneCosine) != 0) {
            ++wrong;
            ADD_FAILURE() << "angle " << angles[i] << ": four at a time differ from one at a time";
        }
        const std::int64_t apart = std::max(UlpsApart(sines[i], wantSine), UlpsApart(cosines[i], wantCosine));
        worst = std::max(worst, apart);
        if (apart > 2) {
            ++wrong;
            ADD_FAILURE() << "angle " << angles[i] << ": " << sines[i] << ", " << cosines[i] << " instead of "
                          << wantSine << ", " << wantCosine;
        }
    }
    RecordProperty("worst_ulps", static_cast<int>(worst));
}

// Zero keeps its sign through the sine, one at a time and four at a time:
// sin(-0) is -0, as IEEE 754 and the C library have it.
TEST(SineCosine, ZeroKeepsItsSign) {
    const float angles[4] = {-0.0f, 0.0f, -0.0f, 0.0f};
    float sines[4], cosines[4];
    SineCosineMany(angles, sines, cosines, 4);
    for (int i = 0; i < 4; ++i) {
        float s, c;
        SineCosine(angles[i], s, c);
        for (float sine : {s, sines[i]}) {
            EXPECT_EQ(sine, 0.0f);
            EXPECT_EQ(std::signbit(sine), std::signbit(angles[i])) << angles[i];
        }
        EXPECT_EQ(c, 1.0f);
        EXPECT_EQ(cosines[i], 1.0f);
    }
}

TEST(SineCosine, ManyAtOnceGiveTheBitsOfOneAtATime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Odd counts, and angles the reduction leaves to the library in pairs
    // with ones it does not.
    const std::vector<float> angles = {0.5f, -2.0f, 3.0e6f, 1.0f, nan, 100.0f, inf, -inf, 7.25f, 1048576.0f, 12.0f};
    std::vector<float> sines(angles.size()), cosines(angles.size());
    SineCosineMany(angles.data(), sines.data(), cosines.data(), static_cast<std::uint32_t>(angles.size()));
    for (size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE(angles[i]);
        float s, c;
        SineCosine(angles[i], s, c);
        EXPECT_EQ(std::memcmp(&s, &sines[i], sizeof s), 0);
        EXPECT_EQ(std::memcmp(&c, &cosines[i], sizeof c), 0);
        if (!(std::fabs(angles[i]) < 1048576.0f)) {
            EXPECT_EQ(std::isnan(s), std::isnan(std::sin(angles[i])));
            if (!std::isnan(s)) {
                EXPECT_EQ(s, std::sin(angles[i]));
            }
        }
    }
}

}  // namespace
