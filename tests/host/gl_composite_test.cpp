// The OpenGL driver's composite on a real GL: a stage screen with straight
// alpha over an opaque picture, 1:1 and stretched, as the engine's OpenGL
// renderer draws it. Without a GL this skips, except under CI, where the
// machine is set up with Mesa and a missing GL is a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "device/gl_composite.h"

namespace {

using pgfx::host::GlCompositor;

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

int Channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Straight alpha over an opaque pixel, as exact arithmetic has it.
int Over(int stage, int below, int alpha) { return (stage * alpha + below * (255 - alpha) + 127) / 255; }

class GlComposite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        gl = GlCompositor::Open(&why);
        if (!gl) {
            ASSERT_FALSE(UnderCi()) << "no GL under CI (Mesa's EGL is installed by scripts/lib/deps.sh): " << why;
            GTEST_SKIP() << "no GL on this machine: " << why;
        }
    }
    std::unique_ptr<GlCompositor> gl;
};

TEST_F(GlComposite, AStageIsBlendedWithItsStraightAlphaAndStretchedNearest) {
    // A picture of 8x6 with a pitch of 10 words, a stage of 4x3 drawn over
    // all of it: each stage pixel covers 2x2 picture pixels.
    constexpr int kWidth = 8, kHeight = 6, kPitch = 10;
    std::vector<std::uint32_t> picture(kPitch * kHeight, 0xDEADBEEFu);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture[y * kPitch + x] = 0xFF000000u | static_cast<std::uint32_t>(x * 30) << 16 |
                                      static_cast<std::uint32_t>(y * 40) << 8 | static_cast<std::uint32_t>(200 - x * 20);
    const std::vector<std::uint32_t> before = picture;
    // Transparent (the engine's mask colour, alpha 0), opaque, and alphas
    // between, with colours a premultiplied reading would get wrong.
    const std::vector<std::uint32_t> stage = {
        0x00FF00FFu, 0xFFFFFFFFu, 0x80FF8000u, 0x01FFFFFFu,  //
        0x40000000u, 0xC0102030u, 0xFE00FF00u, 0x00FF00FFu,  //
        0x7F7F7F7Fu, 0x20FFFF00u, 0xFF000000u, 0x9933CCFFu,
    };
    std::string why;
    ASSERT_TRUE(gl->Composite(picture.data(), kWidth, kHeight, kPitch, stage.data(), 4, 3, &why)) << why;
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t s = stage[(y / 2) * 4 + x / 2], b = before[y * kPitch + x], got = picture[y * kPitch + x];
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(Channel(got, shift) - Over(Channel(s, shift), Channel(b, shift),
                                                                             Channel(s, 24))));
            EXPECT_EQ(Channel(got, 24), 255) << x << "," << y;
        }
        // Past the width, the rows' padding is left alone.
        EXPECT_EQ(picture[y * kPitch + kWidth], 0xDEADBEEFu);
    }
    EXPECT_LE(worst, 1) << "the GL's blend is off by more than its rounding";
    EXPECT_FALSE(gl->Name().empty());
}

TEST_F(GlComposite, WhatTheGLCannotTakeLeavesThePictureAlone) {
    std::vector<std::uint32_t> picture(4, 0xFF123456u);
    const std::vector<std::uint32_t> stage(4, 0xFFFFFFFFu);
    std::string why;
    EXPECT_FALSE(gl->Composite(picture.data(), 2, 2, 1, stage.data(), 2, 2, &why));  // pitch below the width
    EXPECT_FALSE(gl->Composite(picture.data(), 2, 2, 2, stage.data(), 0, 2, &why));
    EXPECT_FALSE(gl->Composite(picture.data(), 1 << 20, 1, 1 << 20, stage.data(), 2, 2, &why));
    EXPECT_NE(why.find("largest texture"), std::string::npos) << why;
    EXPECT_EQ(picture, std::vector<std::uint32_t>(4, 0xFF123456u));
}

}  // namespace
