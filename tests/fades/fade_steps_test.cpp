// The fades' state machines, checked on the records each frame hands on to
// the quad builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "display/display.h"
#include "fades/fades.h"
#include "plugin/handshake.h"
#include "plugin/script_functions.h"
#include "support/float_bits.h"
#include "support/random.h"

namespace {

using namespace pgfx;
namespace script = pgfx::script;

// Record has no object to write into, so the quads of a step collect in this global. PlainFrame
// and LayeredFrame empty it before they step the fade, so the copy they return holds one frame's
// records.
std::vector<SpriteRecord> gFrameRecords;
void Record(const SpriteRecord& record) { gFrameRecords.push_back(record); }

// Colours are packed as 0xAARRGGBB: 0x7F00FF4D splits into alpha 127 here and 0x00FF4D in RgbOf.
std::uint32_t AlphaOf(std::uint32_t argb) { return argb >> 24; }
std::uint32_t RgbOf(std::uint32_t argb) { return argb & 0xFFFFFFu; }

class FadeSteps : public ::testing::Test {
protected:
    // The fades, the generator and the display geometry are globals, so they are put back before
    // the test body runs. The start angles test needs the generator at its load state, and tests
    // that set no back buffer size expect the unscaled 800 x 600 rectangle.
    void SetUp() override {
        ResetFades();
        ResetRandom();
        gDisplay = DisplayGeometry{};
        gFrameRecords.clear();
    }
    void TearDown() override {
        // A fade with a negative time is still running when its test ends, and the size test
        // leaves a large back buffer set; neither may reach another test in the same process.
        ResetFades();
        gDisplay = DisplayGeometry{};
    }

    // One frame of the plain fade: its records.
    std::vector<SpriteRecord> PlainFrame() {
        gFrameRecords.clear();
        StepPlainFade(gPlainFade, Record);
        return gFrameRecords;
    }
    std::vector<SpriteRecord> LayeredFrame() {
        gFrameRecords.clear();
        StepLayeredFade(gLayeredFade, Record);
        return gFrameRecords;
    }

    // The alpha drawn in each of `frames` frames, -1 for a frame that draws nothing.
    std::vector<int> PlainAlphas(int frames) {
        // -1 lies outside the alpha range of 0 to 255, so a frame without a quad stays distinct
        // from a quad drawn at alpha 0. Both occur: FadeIn(0) gives one frame at 0 and then -1.
        std::vector<int> alphas;
        for (int i = 0; i < frames; ++i) {
            const auto records = PlainFrame();
            EXPECT_LE(records.size(), 1u);
            alphas.push_back(records.empty() ? -1 : static_cast<int>(AlphaOf(records[0].Colour[0])));
        }
        return alphas;
    }
    std::vector<int> LayeredBackgroundAlphas(int frames) {
        std::vector<int> alphas;
        for (int i = 0; i < frames; ++i) {
            const auto records = LayeredFrame();
            // The background is the first record of a layered frame and the layers follow it, so
            // index 0 is the background's alpha.
            alphas.push_back(records.empty() ? -1 : static_cast<int>(AlphaOf(records[0].Colour[0])));
        }
        return alphas;
    }
};

// The parentheses matter: with braces, {count, value} would be a list of two numbers instead of
// `count` copies of `value`.
std::vector<int> Repeat(int value, int count) { return std::vector<int>(count, value); }
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct RampCase {
    const char* name;
    // Held back as a function because the loop resets the fades first and starts the case
    // afterwards.
    std::function<void()> start;
    std::vector<int> alphas;  // frame by frame, then -1 once the fade is over
};

TEST_F(FadeSteps, PlainFadeDrawsTheRampHoldAndAutomaticFadeIn) {
    // For T frames the expected run is T frames of 255 * k / T cut to whole numbers, 16 at full
    // cover and T - 1 on the way back, 2T + 15 in all. T = 4 gives 0, 63, 127, 191, then 16 times
    // 255, then 191, 127, 63: 23 frames. T = 0 falls outside this rule, with 16 full frames and
    // one at alpha 0.
    const RampCase cases[] = {
        {"FadeOut(3)", [] { script::VELT_GRAPHICS_FullScreenFadeOut(3); },
         Join({{0, 85, 170}, Repeat(255, 16), {169, 84}, Repeat(-1, 3)})},
        {"FadeIn(3)", [] { script::VELT_GRAPHICS_FullScreenFadeIn(3); }, {255, 169, 84, -1, -1}},
        {"FadeOut(1)", [] { script::VELT_GRAPHICS_FullScreenFadeOut(1); }, Join({{0}, Repeat(255, 16), Repeat(-1, 3)})},
        // A ramp of 0 frames counts as complete: full cover, then one bare fade-in frame.
        {"FadeOut(0)", [] { script::VELT_GRAPHICS_FullScreenFadeOut(0); }, Join({Repeat(255, 16), {0}, Repeat(-1, 3)})},
        {"FadeIn(0)", [] { script::VELT_GRAPHICS_FullScreenFadeIn(0); }, {0, -1, -1}},
        {"FadeOut(4)", [] { script::VELT_GRAPHICS_FullScreenFadeOut(4); },
         Join({{0, 63, 127, 191}, Repeat(255, 16), {191, 127, 63}, Repeat(-1, 2)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFades();
        c.start();
        // The length of the expected list sets how many frames are played, so the -1 entries at
        // its end also check that the fade stays over.
        EXPECT_EQ(PlainAlphas(static_cast<int>(c.alphas.size())), c.alphas);
    }
}

TEST_F(FadeSteps, NegativeTimeNeverEnds) {
    // With a negative time the ramp stays at its first value, 0 for a fade-out and 255 for a
    // fade-in. The fade-in below replaces the fade-out that is still running.
    script::VELT_GRAPHICS_FullScreenFadeOut(-5);
    EXPECT_EQ(PlainAlphas(300), Repeat(0, 300));
    script::VELT_GRAPHICS_FullScreenFadeIn(-1);
    EXPECT_EQ(PlainAlphas(300), Repeat(255, 300));

    script::VELT_GRAPHICS_FullScreenFadeOut_2(-2, 0, 255, 255, 255, 1, BitsFromFloat(1.5f), 0, "none.tga");
    // The call above gave the layer a random start angle. Setting it to 0 makes the sum checkable:
    // 100 frames at 1.5 degrees are 150. The speed travels as the float's bit pattern, hence
    // BitsFromFloat.
    gLayeredFade.LayerAngles[0] = 0.0f;
    EXPECT_EQ(LayeredBackgroundAlphas(100), Repeat(0, 100));
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[0], 150.0f);  // still turning
}

TEST_F(FadeSteps, ScriptCallRestartsTheRampFromAnyState) {
    script::VELT_GRAPHICS_FullScreenFadeOut(10);
    // Five frames into a ramp of ten the alpha is 255 * 4 / 10 = 102. The next call must begin at
    // 0 with its own length rather than go on from there.
    PlainAlphas(5);
    script::VELT_GRAPHICS_FullScreenFadeOut(2);
    EXPECT_EQ(PlainAlphas(3), (std::vector<int>{0, 127, 255}));
    script::VELT_GRAPHICS_FullScreenFadeIn(2);
    EXPECT_EQ(PlainAlphas(3), (std::vector<int>{255, 127, -1}));
}

TEST_F(FadeSteps, PlainFadeIsABlackUntexturedRectangleInChannelEight) {
    script::VELT_GRAPHICS_FullScreenFadeOut(2);
    // The first frame has alpha 0 and would prove little about the colour, so the checks read the
    // second, at 255 * 1 / 2 = 127.
    PlainFrame();
    const auto records = PlainFrame();
    ASSERT_EQ(records.size(), 1u);
    const SpriteRecord& r = records[0];
    EXPECT_EQ(r.Texture, 0);
    EXPECT_EQ(r.ChannelID, 8);
    EXPECT_EQ(r.BlendMode, 0);
    EXPECT_EQ(r.Flags, 0u);
    EXPECT_EQ(r.Colour[0], 127u << 24);
    EXPECT_EQ(r.Angle, 0.0f);
    EXPECT_EQ(r.X, 0.0f);
    EXPECT_EQ(r.Y, 0.0f);
    EXPECT_EQ(r.PivotX, 0.0f);
    EXPECT_EQ(r.PivotY, 0.0f);
    EXPECT_EQ(r.Width, 800.0f);
    EXPECT_EQ(r.Height, 600.0f);
}

TEST_F(FadeSteps, FadeSizesFollowTheBackBuffer) {
    struct SizeCase {
        std::uint32_t width, height;  // as DisplayGeometry stores them
        float scale;
    };
    // The expected scale is the larger of width / 800 and height / 600, but at least 1. 1280 x 720
    // gives 1.6 and 1.2, so 1.6; 800 x 1200 gives 1 and 2, so 2; 640 x 400 stays at 1.
    const SizeCase cases[] = {
        {0, 0, 1.0f},  // device not initialised yet
        {640, 400, 1.0f}, {800, 600, 1.0f}, {1024, 768, 1.28f}, {1280, 720, 1.6f}, {1920, 1080, 2.4f}, {800, 1200, 2.0f},
    };
    // Negative times keep both fades running through the whole loop, so that one pair of fades
    // meets each size in turn.
    script::VELT_GRAPHICS_FullScreenFadeOut(-1);
    script::VELT_GRAPHICS_FullScreenFadeIn_2(-1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The same running fades: records filled before the device existed are refreshed.
        gDisplay.BackBufferWidth = c.width;
        gDisplay.BackBufferHeight = c.height;
        const auto plain = PlainFrame();
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_FLOAT_EQ(plain[0].Width, 800.0f * c.scale);
        EXPECT_FLOAT_EQ(plain[0].Height, 600.0f * c.scale);
        const auto layered = LayeredFrame();
        ASSERT_EQ(layered.size(), 3u);
        for (const auto& r : layered) {
            // The square turns about its centre, which sits at the middle of the 800 x 600 area.
            // Half its side, 512, exceeds half that area's diagonal, 500, so it covers the area at
            // whatever angle.
            EXPECT_FLOAT_EQ(r.Width, 1024.0f * c.scale);
            EXPECT_FLOAT_EQ(r.Height, 1024.0f * c.scale);
            EXPECT_FLOAT_EQ(r.PivotX, 512.0f * c.scale);
            EXPECT_FLOAT_EQ(r.PivotY, 512.0f * c.scale);
            EXPECT_FLOAT_EQ(r.X, 400.0f * c.scale);
            EXPECT_FLOAT_EQ(r.Y, 300.0f * c.scale);
        }
    }
}

TEST_F(FadeSteps, BackgroundAlphaShowsInTheSecondHalfOfTheRamp) {
    // The points fit 2 * (a - 127) held to 0 to 255: 128 gives 2, 200 gives 146, and 255 gives
    // 256, which is held to 255.
    const int table[][2] = {{0, 0}, {127, 0}, {128, 2}, {200, 146}, {254, 254}, {255, 255}};
    for (const auto& [a, b] : table) EXPECT_EQ(LayeredBackgroundAlpha(a), b) << "a = " << a;
}

TEST_F(FadeSteps, FadeIn2WithoutEarlierFadeOutDrawsWhiteUntexturedUnturnedSquares) {
    script::VELT_GRAPHICS_FullScreenFadeIn_2(10);
    // Written out because the values are not plain integer division: the list has 101 and 50 where
    // 255 * 4 / 10 and 255 * 2 / 10 are 102 and 51.
    const int rampAlphas[] = {255, 229, 204, 178, 153, 127, 101, 76, 50, 25};
    std::vector<int> backgroundAlphas;
    for (int frame = 0; frame < 12; ++frame) {
        const auto records = LayeredFrame();
        if (records.empty()) {
            backgroundAlphas.push_back(-1);
            continue;
        }
        ASSERT_EQ(records.size(), 3u);
        backgroundAlphas.push_back(static_cast<int>(AlphaOf(records[0].Colour[0])));
        const int a = rampAlphas[frame];
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " quad " << i);
            const SpriteRecord& r = records[i];
            EXPECT_EQ(r.Texture, 0);
            EXPECT_EQ(r.BlendMode, 0);
            EXPECT_EQ(r.ChannelID, 8);
            EXPECT_EQ(r.Angle, 0.0f);
            EXPECT_EQ(r.TextureSequence, nullptr);
            EXPECT_EQ(RgbOf(r.Colour[0]), 0xFFFFFFu);
            // The two layers share the ramp's alpha, so 255 gives 127 for each. The background
            // follows its own curve and is compared as a whole list after the loop.
            if (i > 0) {
                EXPECT_EQ(static_cast<int>(AlphaOf(r.Colour[0])), a / 2);
            }
        }
    }
    EXPECT_EQ(backgroundAlphas, (std::vector<int>{255, 204, 154, 102, 52, 0, 0, 0, 0, 0, -1, -1}));
}

TEST_F(FadeSteps, LayerCountIsClampedAndSharesTheAlpha) {
    struct LayerCase {
        std::int32_t requested;
        std::size_t layers;
        std::uint32_t layerAlpha;  // at full cover
    };
    // The count is held to 1 to 20, and each layer gets 255 / count without the remainder: 255 / 7
    // = 36, 255 / 20 = 12. 259 must give 20 layers; cut to its low 8 bits before the clamp it
    // would give 3.
    const LayerCase cases[] = {{0, 1, 255}, {-3, 1, 255}, {1, 1, 255}, {7, 7, 36}, {20, 20, 12}, {25, 20, 12}, {256 + 3, 20, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "NumLayers " << c.requested);
        script::VELT_GRAPHICS_FullScreenFadeOut_2(0, 0, 10, 20, 30, c.requested, 0, 0, "missing.tga");
        EXPECT_EQ(gLayeredFade.NumLayers, c.layers);
        const auto records = LayeredFrame();  // a ramp of 0 frames is at full cover
        ASSERT_EQ(records.size(), c.layers + 1);
        EXPECT_EQ(records[0].Colour[0], 0xFFFFFFFFu);  // the background, white by default
        for (std::size_t i = 1; i < records.size(); ++i)
            EXPECT_EQ(records[i].Colour[0], c.layerAlpha << 24 | 0x0A141Eu) << "layer " << i;
    }
}

TEST_F(FadeSteps, LayerSpeedsAreGradedFromBackToFront) {
    struct SpeedCase {
        std::int32_t layers;
        float back, front;
        std::vector<float> speeds;
    };
    // Layer i turns by back + i * (front - back) / layers, so the frontmost stops one step short
    // of the front speed: 1 to 5 over four layers gives 1, 2, 3, 4, and -3 to 3 over two gives -3,
    // 0.
    const SpeedCase cases[] = {
        {4, 1.0f, 5.0f, {1.0f, 2.0f, 3.0f, 4.0f}},
        {1, 2.5f, 100.0f, {2.5f}},  // one layer: FrontSpeed plays no part
        {2, -3.0f, 3.0f, {-3.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layers << " layers");
        script::VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 0, 0, 0, c.layers, BitsFromFloat(c.back),
                                                  BitsFromFloat(c.front), "missing.tga");
        for (int frame = 1; frame <= 3; ++frame) {
            // Start angles are random, so the test compares how far each layer turned in the
            // frame, not where it stands.
            std::vector<float> before(gLayeredFade.LayerAngles, gLayeredFade.LayerAngles + c.layers);
            const auto records = LayeredFrame();
            ASSERT_EQ(records.size(), c.speeds.size() + 1);
            EXPECT_EQ(records[0].Angle, 0.0f);
            for (std::size_t i = 0; i < c.speeds.size(); ++i) {
                EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[i] - before[i], c.speeds[i]) << "layer " << i;
                // The record carries the angle after the turn, so the first frame drawn is already
                // one step away from the start angle.
                EXPECT_EQ(records[i + 1].Angle, gLayeredFade.LayerAngles[i]);
            }
        }
    }
}

TEST_F(FadeSteps, LayeredFadeOutRunsTheSameRampAndTurnsInEveryActiveFrame) {
    // A speed of 1 degree makes the angle a counter of active frames. Of the 24 frames played, the
    // last 3 draw nothing and must not turn the layer.
    script::VELT_GRAPHICS_FullScreenFadeOut_2(3, 0, 255, 255, 255, 1, BitsFromFloat(1.0f), 0, "missing.tga");
    gLayeredFade.LayerAngles[0] = 0.0f;
    const auto alphas = LayeredBackgroundAlphas(24);
    // Background alphas for a = 0, 85, 170, 255 x 16, 169, 84.
    EXPECT_EQ(alphas, Join({{0, 0, 86}, Repeat(255, 16), {84, 0}, Repeat(-1, 3)}));
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[0], 21.0f);  // 2T + 15 frames drawn
}

TEST_F(FadeSteps, LayeredFadeOutTakesItsSettingsFromTheCall) {
    script::VELT_GRAPHICS_FullScreenFadeOut_2(4, 258, -1, 300, 77, 3, BitsFromFloat(2.0f), BitsFromFloat(8.0f), nullptr);
    EXPECT_EQ(gLayeredFade.LayerColour.R, 0);
    EXPECT_EQ(gLayeredFade.LayerColour.G, 255);
    EXPECT_EQ(gLayeredFade.LayerColour.B, 77);
    EXPECT_EQ(gLayeredFade.FadeBlendMode, 2);  // low 8 bits of 258
    EXPECT_EQ(gLayeredFade.FadeTexture, 0);    // no file name: untextured
    EXPECT_EQ(gLayeredFade.BackSpeed, 2.0f);
    EXPECT_EQ(gLayeredFade.FrontSpeed, 8.0f);
    // The script side's busy flag has to be down again once the call has returned.
    EXPECT_EQ(gHandshake.ScriptBusy.load(), 0);

    script::VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(-10, 300, 128);
    const auto records = LayeredFrame();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(RgbOf(records[0].Colour[0]), 0x00FF80u);
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].BlendMode, 2);
        EXPECT_EQ(records[i].Colour[0], 0x00FF4Du);  // a = 0 at the first frame
    }

    script::VELT_GRAPHICS_FullScreenFadeOut_2(4, -1, 0, 0, 0, 3, 0, 0, "");
    EXPECT_EQ(gLayeredFade.FadeBlendMode, 255);
}

TEST_F(FadeSteps, StartAnglesComeFromTheSharedGenerator) {
    // The generator's first values from its load state are 41, 18467, 6334, 26500.
    script::VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 0, 0, 0, 3, 0, 0, "missing.tga");
    // The angles fit (value % 10000) / 10000 * 1440 - 720, which lies from -720 up to 720. 18467
    // leaves 8467, so 0.8467 * 1440 - 720 = 499.248.
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[0], -714.096f);
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[1], 499.248f);
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[2], 192.096f);
    // A smaller count draws new angles for its layers only.
    script::VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 0, 0, 0, 1, 0, 0, "missing.tga");
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[0], 0.65f * 1440.0f - 720.0f);
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[1], 499.248f);
    EXPECT_FLOAT_EQ(gLayeredFade.LayerAngles[2], 192.096f);
    // Three layers and then one took four values, so the next must be the generator's fifth.
    EXPECT_EQ(NextRandom(), 19169);  // one value drawn per layer, no more
}

}  // namespace
