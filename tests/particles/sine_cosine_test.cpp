// The particle step's sine and cosine: correctly rounded against the double
// precision library functions, the same two at a time as one at a time, and
// the library's own values where the reduction does not reach.
#include <gtest/gtest.h>

#include <cmath>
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
    for (float tiny : {1e-30f, -1e-20f, 1e-8f, 3.0e-4f}) angles.push_back(tiny);
    return angles;
}

TEST(SineCosine, IsCorrectlyRoundedAcrossTheReducibleRange) {
    const std::vector<float> angles = SweptAngles();
    std::vector<float> sines(angles.size()), cosines(angles.size());
    SineCosineMany(angles.data(), sines.data(), cosines.data(), static_cast<std::uint32_t>(angles.size()));
    int wrong = 0;
    for (size_t i = 0; i < angles.size() && wrong < 10; ++i) {
        const float wantSine = static_cast<float>(std::sin(static_cast<double>(angles[i])));
        const float wantCosine = static_cast<float>(std::cos(static_cast<double>(angles[i])));
        if (sines[i] != wantSine || cosines[i] != wantCosine) {
            ++wrong;
            ADD_FAILURE() << "angle " << angles[i] << ": " << sines[i] << ", " << cosines[i] << " instead of "
                          << wantSine << ", " << wantCosine;
        }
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
