// The sine and cosine of our own: the double nearest the true value for
// angles of every size, checked against values worked out to hundreds of
// bits, and what the quad turn and the particles make of them.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "particles/sine_cosine.h"
#include "render/quad_turn.h"
#include "support/exact_sine_cosine.h"

namespace {

using pgfx::ExactSineCosine;

struct Known {
    float angle;
    double sine, cosine;  // the doubles nearest the true values
};

// Worked out with exact rational arithmetic and pi to 600 bits: the
// largest float, angles of 10^38, 10^30 and 2^100 radians, the float
// nearest a multiple of pi/2 among those near 2^24, the floats nearest pi,
// pi/2, 2 pi and pi/4, ordinary angles and a tiny one.
const Known kKnown[] = {
    {0x1.fffffep+127f, -0x1.0b33665089575p-1, 0x1.b4bf2c79bdfcep-1},
    {0x1.2ced32p+126f, 0x1.fa73c39bcb220p-1, 0x1.2cab9af0d9547p-3},
    {-0x1.93e594p+99f, 0x1.95135fcc7c53cp-1, -0x1.3924432ee4d87p-1},
    {0x1p+100f, -0x1.be8ed97ac1f59p-1, 0x1.f4eb3ff66e36dp-2},
    {0x1.f263ccp+23f, 0x1.ffcb5fb1f8166p-1, -0x1.d03c036903c80p-6},
    {0x1.921fb6p+1f, -0x1.777a5cf72cec6p-24, -0x1.fffffffffffdep-1},
    {0x1.921fb6p+0f, 0x1.ffffffffffff7p-1, -0x1.777a5cf72ceccp-25},
    {0x1.86a0p+16f, 0x1.24daa9c527e96p-5, -0x1.ffac3841b3da7p-1},
    {-0x1.e240cap+16f, 0x1.ff50799c79b17p-1, 0x1.a7d00d50c9012p-5},
    {0x1.921fb6p+2f, 0x1.777a5cf72ceadp-23, 0x1.fffffffffff76p-1},
    {0x1.921fb6p-1f, 0x1.6a09e6ecb41fep-1, 0x1.6a09e5e333598p-1},
    {0x1.4484cp-100f, 0x1.4484cp-100, 1.0},
    {0x1.502360p+120f, 0x1.de840742f4f3bp-1, -0x1.6c3c076a567cep-2},
};

TEST(ExactSineCosine, GivesTheNearestDoubleForAnglesOfEverySize) {
    for (const Known& k : kKnown) {
        double s = 0.0, c = 0.0;
        ExactSineCosine(k.angle, s, c);
        EXPECT_EQ(s, k.sine) << std::hexfloat << k.angle;
        EXPECT_EQ(c, k.cosine) << std::hexfloat << k.angle;
        // Odd and even.
        ExactSineCosine(-k.angle, s, c);
        EXPECT_EQ(s, -k.sine) << std::hexfloat << -k.angle;
        EXPECT_EQ(c, k.cosine) << std::hexfloat << -k.angle;
    }
}

TEST(ExactSineCosine, ZerosKeepTheirSignAndInfinitiesAndNanGiveNan) {
    double s = 1.0, c = 0.0;
    ExactSineCosine(0.0f, s, c);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s), 0u);
    EXPECT_EQ(c, 1.0);
    ExactSineCosine(-0.0f, s, c);
    EXPECT_TRUE(std::signbit(s) && s == 0.0);
    EXPECT_EQ(c, 1.0);
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        ExactSineCosine(bad, s, c);
        EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << bad;
    }
}

// Rounded to single precision, the results are those of the C library
// here (whose double sine is within an ulp) for random angles of any size.
TEST(ExactSineCosine, RoundedToFloatAgreesWithTheLibraryOverRandomAngles) {
    std::mt19937 random(12345);
    int differ = 0;
    for (int i = 0; i < 200000; ++i) {
        const float angle = i % 2 == 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(random()))
                                       : std::uniform_real_distribution<float>(-2000.0f, 2000.0f)(random);
        if (!std::isfinite(angle)) continue;
        double s = 0.0, c = 0.0;
        ExactSineCosine(angle, s, c);
        const double x = angle;
        if (static_cast<float>(s) != static_cast<float>(std::sin(x)) ||
            static_cast<float>(c) != static_cast<float>(std::cos(x)))
            ++differ;
    }
    EXPECT_EQ(differ, 0);
}

// The quad turn and the particles take huge angles from it, rounded once.
TEST(ExactSineCosine, QuadTurnsAndParticlesUseItForHugeAngles) {
    for (const Known& k : kKnown) {
        if (std::fabs(k.angle) < 1.0e6f) continue;
        float s = 0.0f, c = 0.0f;
        pgfx::TurnSinCos(k.angle, s, c);
        EXPECT_EQ(s, static_cast<float>(k.sine)) << std::hexfloat << k.angle;
        EXPECT_EQ(c, static_cast<float>(k.cosine)) << std::hexfloat << k.angle;
        pgfx::SineCosine(k.angle, s, c);
        EXPECT_EQ(s, static_cast<float>(k.sine)) << std::hexfloat << k.angle;
        EXPECT_EQ(c, static_cast<float>(k.cosine)) << std::hexfloat << k.angle;
    }
}

}  // namespace
