// Fades seen on screen: agsfx plays a scene over a known background, and the
// frames it writes are compared with what the blend rules give. A fade quad
// is untextured, so its stage colour and alpha are the vertex colour, and
// blend mode 0 gives result = src * As + dst * (1 - As).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/image_checks.h"
#include "common/rgb.h"
#include "common/test_folders.h"
#include "image/image.h"

namespace {

using namespace pgfx::testing;
using pgfx::image::Image;

// src over dst with source alpha `alpha` (0 to 255).
Rgb Blend(Rgb src, Rgb dst, int alpha) { return Over(src, dst, alpha / 255.0); }

// A background in which neighbouring pixels differ, so that a quad that
// misses a pixel or a row shows.
std::uint32_t BackgroundPixel(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x & 0xFF) << 16 | static_cast<std::uint32_t>(y & 0xFF) << 8 |
           static_cast<std::uint32_t>(0x80 + ((x + y) & 0x3F));
}

class FadeScenes : public ::testing::Test {
protected:
    // Plays a scene of `frames` frames on a width x height back buffer over
    // the background: `start` runs in game_start, `everyFrame` in
    // repeatedly_execute. Returns the frames agsfx wrote.
    std::vector<Image> Play(const std::string& start, const std::string& everyFrame, int frames, int width,
                            int height) {
        const Image background = ImageOf(width, height, BackgroundPixel);
        std::string error;
        EXPECT_TRUE(pgfx::image::WritePng((dir / "background.png").string(), background, &error)) << error;

        std::ostringstream scene;
        scene << "function game_start()\n"
              << "  VELT_GRAPHICS_Initialise(" << width << ", " << height << ")\n"
              << "  host.background(\"background.png\")\n"
              << start << "\nend\n"
              << "function repeatedly_execute()\n"
              << everyFrame << "\nend\n";
        WriteFile(dir / "scene.lua", scene.str());
        return PlayScene(dir, frames, {"--size", std::to_string(width) + "x" + std::to_string(height)},
                         Warnings::Allowed);
    }

    // Compares a frame with the expected colour of every pixel (RGB only:
    // the frames come back opaque, as the blend also changes the back
    // buffer's alpha).
    void ExpectFrame(const Image& frame, int index, const std::function<Rgb(int x, int y)>& expected) {
        const Image want = ImageOf(frame.width, frame.height, [&](int x, int y) { return ToArgb(expected(x, y)); });
        ExpectSameImage(want, frame, "frame_" + std::to_string(index), 1);
    }

    const ScratchFolder dir = ScratchFolderForTest();
};

constexpr Rgb kBlack{0, 0, 0};

TEST_F(FadeScenes, PlainFadeDarkensTheWholeScreenFrameByFrame) {
    // FadeOut(3): 0, 85, 170, 16 frames at 255, then 169, 84, then nothing.
    std::vector<int> alphas = {0, 85, 170};
    alphas.insert(alphas.end(), 16, 255);
    alphas.insert(alphas.end(), {169, 84, 0, 0});
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{640, 480}, Size{1280, 720}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const auto frames = Play("  VELT_GRAPHICS_FullScreenFadeOut(3)", "  VELT_InitForNewGameLoop()",
                                 static_cast<int>(alphas.size()), size.width, size.height);
        ASSERT_EQ(frames.size(), alphas.size());
        for (std::size_t k = 0; k < frames.size(); ++k) {
            ASSERT_EQ(frames[k].width, size.width);
            ASSERT_EQ(frames[k].height, size.height);
            ExpectFrame(frames[k], static_cast<int>(k),
                        [&](int x, int y) { return Blend(kBlack, RgbOf(BackgroundPixel(x, y)), alphas[k]); });
        }
    }
}

TEST_F(FadeScenes, FadeQuadsThatNobodyClearsAreDrawnAgainEachFrame) {
    // No VELT_InitForNewGameLoop and no draw list: channel 8 keeps every
    // earlier frame's quad, and all of them are drawn, oldest first.
    const auto frames = Play("  VELT_GRAPHICS_FullScreenFadeOut(4)", "", 4, 640, 480);
    ASSERT_EQ(frames.size(), 4u);
    const int alphas[] = {0, 63, 127, 191};
    for (int k = 0; k < 4; ++k) {
        ExpectFrame(frames[k], k, [&](int x, int y) {
            Rgb c = RgbOf(BackgroundPixel(x, y));
            for (int j = 0; j <= k; ++j) c = Blend(kBlack, c, alphas[j]);
            return c;
        });
    }
}

TEST_F(FadeScenes, FadeKeepsCountingWhileDrawingIsOff) {
    const auto frames = Play("  VELT_GRAPHICS_FullScreenFadeOut(10)",
                             "  VELT_InitForNewGameLoop()\n  VELT_GRAPHICS_Enable(host.frame >= 5)", 8, 640, 480);
    ASSERT_EQ(frames.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        const int alpha = k < 5 ? 0 : 255 * k / 10;  // nothing shows while drawing is off
        ExpectFrame(frames[k], k, [&](int x, int y) { return Blend(kBlack, RgbOf(BackgroundPixel(x, y)), alpha); });
    }
}

TEST_F(FadeScenes, LayeredFadeCoversTheScreenWhateverTheLayersAngles) {
    // One untextured layer of colour (10, 20, 30) turning 7 degrees a frame
    // from a random start, over a white background rectangle.
    const Rgb layer{10, 20, 30};
    const char* start =
        "  VELT_GRAPHICS_FullScreenFadeOut_2(2, 0, 10, 20, 30, 1, 7.0, 7.0, \"missing.tga\")";
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{640, 480}, Size{800, 600}, Size{1280, 720}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const auto frames = Play(start, "  VELT_InitForNewGameLoop()", 20, size.width, size.height);
        ASSERT_EQ(frames.size(), 20u);
        // Frame 1 (a = 127): the background rectangle has alpha 0 and is not
        // drawn; the layer lies at alpha 127 over the room.
        ExpectFrame(frames[1], 1, [&](int x, int y) { return Blend(layer, RgbOf(BackgroundPixel(x, y)), 127); });
        // Holding (a = 255): the opaque background, then the opaque layer.
        for (int k = 2; k <= 17; k += 5) ExpectFrame(frames[k], k, [&](int, int) { return layer; });
        // Over: the room again.
        ExpectFrame(frames[19], 19, [](int x, int y) { return RgbOf(BackgroundPixel(x, y)); });
    }
}

TEST_F(FadeScenes, TexturedLayersDoubleTheirAlphaAtTheTextureStage) {
    // Two layers of an opaque green texture share a = 255 as 127 each; the
    // stage doubles texture alpha x vertex alpha, so each lies at 254 / 255.
    Image texture;
    texture.width = texture.height = 8;
    texture.argb.assign(64, 0xFF00FF00u);
    std::string error;
    ASSERT_TRUE(pgfx::image::WritePng((dir / "layer.png").string(), texture, &error)) << error;
    // Textures load once the device is there, from the first frame on.
    const auto frames = Play("", R"(  VELT_InitForNewGameLoop()
  if host.frame == 1 then
    VELT_GRAPHICS_FullScreenFadeOut_2(1, 0, 255, 255, 255, 2, 5.0, 9.0, "layer.png")
  end)", 4, 640, 480);
    ASSERT_EQ(frames.size(), 4u);
    const Rgb green{0, 255, 0};
    const Rgb white{255, 255, 255};
    ExpectFrame(frames[3], 3, [&](int, int) { return Blend(green, Blend(green, white, 254), 254); });
}

TEST_F(FadeScenes, SpeedsThatAreNotNumbersStillPlayTheScene) {
    // The speeds are stored as given; layers whose angle is not a number end
    // up with no usable corners, but the frame, and the fade's counting, go on.
    const auto frames = Play("  VELT_GRAPHICS_FullScreenFadeOut_2(1, 0, 0, 0, 0, 3, 0/0, math.huge, \"missing.tga\")",
                             "  VELT_InitForNewGameLoop()", 20, 640, 480);
    ASSERT_EQ(frames.size(), 20u);
    ExpectFrame(frames[19], 19, [](int x, int y) { return RgbOf(BackgroundPixel(x, y)); });
}

}  // namespace
