// Particle emitters seen on screen: agsfx plays a scene and the frames it
// writes are checked for where a particle lands under a scrolling viewport,
// and compared with golden images of smoke, rain and dust.
// Set PGFX_UPDATE_GOLDEN=1 to write the golden images from this build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/image_checks.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;
using pgfx::image::Image;

// A white texture whose alpha falls off from the centre: 1 inside `core`
// (a fraction of the half size), 0 at the rim.
std::vector<std::uint32_t> Blob(int width, int height, double core) {
    std::vector<std::uint32_t> argb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - width / 2.0) / (width / 2.0);
            const double dy = (y + 0.5 - height / 2.0) / (height / 2.0);
            const double d = std::sqrt(dx * dx + dy * dy);
            const double a = d <= core ? 1.0 : std::max(0.0, 1.0 - (d - core) / (1.0 - core));
            argb.push_back(static_cast<std::uint32_t>(a * 127.0 + 0.5) << 24 | 0xFFFFFFu);
        }
    }
    return argb;
}

class ParticleScenes : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path textures = dir / "DATA" / "TEXTURES" / "TGA";
        fs::create_directories(textures);
        // The six built-in textures, which the scenes use for their particles;
        // white, with alpha 127 so that twice the texture alpha is about 1.
        ASSERT_TRUE(WriteTga(textures / "Smoke.tga", 16, 16, Blob(16, 16, 0.2)));
        ASSERT_TRUE(WriteTga(textures / "Dust.tga", 4, 4, Blob(4, 4, 0.5)));
        ASSERT_TRUE(WriteTga(textures / "RainParticle.tga", 2, 8, std::vector<std::uint32_t>(16, 0x7FFFFFFFu)));
        for (const char* file : {"WarehouseHoleOverlay", "gradient", "gradient2"}) {
            ASSERT_TRUE(WriteTga(textures / (std::string(file) + ".tga"), 1, 1, {0x7FFFFFFFu}));
        }
    }

    void WriteBackground(int width, int height, bool plain) {
        // A dusk gradient with a darker ground, or plain black.
        const Image background = ImageOf(width, height, [&](int, int y) {
            const std::uint32_t r = plain ? 0 : static_cast<std::uint32_t>(40 + y * 60 / height);
            const std::uint32_t g = plain ? 0 : static_cast<std::uint32_t>(50 + y * 40 / height);
            const std::uint32_t b = plain ? 0 : static_cast<std::uint32_t>(y > height * 3 / 4 ? 60 : 120);
            return 0xFF000000u | r << 16 | g << 8 | b;
        });
        std::string error;
        ASSERT_TRUE(pgfx::image::WritePng((dir / "background.png").string(), background, &error)) << error;
    }

    // Plays `body` (Lua defining setup() and every_frame()) on a 640 x 480
    // back buffer for a 320 x 200 game: scale 2 and a letterbox band of 40
    // lines. The room background is `backgroundWidth` pixels wide. setup()
    // runs at frame 1, once the device is there; every_frame() at every
    // frame. Returns the frames agsfx wrote.
    std::vector<Image> Play(const std::string& body, int frames, int fps, bool plainBackground,
                            int backgroundWidth = 640) {
        WriteBackground(backgroundWidth, 480, plainBackground);
        WriteFile(dir / "scene.lua", scenePrefix + body + "\n"
                                     "function game_start()\n"
                                     "  VELT_GRAPHICS_Initialise(320, 200)\n"
                                     "  host.background(\"background.png\")\n"
                                     "end\n"
                                     "function repeatedly_execute()\n"
                                     "  if host.frame == 1 then setup() end\n"
                                     "  every_frame()\n"
                                     "end\n");
        std::vector<std::string> options = {"--fps", std::to_string(fps), "--size", "640x480"};
        options.insert(options.end(), driverOptions.begin(), driverOptions.end());
        return PlaySceneOnEveryThreadCount(dir, frames, options, Warnings::Fail);
    }

    // The same scene, given the game's native size, under Direct3D 9 and
    // then under `driver`: the frames of the two, each pair within
    // `tolerance`. (The golden images are of the scene without a native size,
    // which a virtual screen cannot be laid out for.)
    void ExpectDriverGivesTheSameFrames(const std::string& body, int frames, int fps, int backgroundWidth,
                                        const std::string& driver, int tolerance) {
        scenePrefix = "scene = { native = {320, 200} }\n";
        driverOptions = {};
        const std::vector<Image> d3d9 = Play(body, frames, fps, false, backgroundWidth);
        driverOptions = {"--driver", driver};
        const std::vector<Image> other = Play(body, frames, fps, false, backgroundWidth);
        ASSERT_EQ(other.size(), d3d9.size());
        for (std::size_t f = 0; f < d3d9.size(); ++f)
            ExpectSameImage(d3d9[f], other[f], driver + "_frame_" + std::to_string(f), tolerance);
    }

    std::string scenePrefix;
    std::vector<std::string> driverOptions;

    const ScratchFolder dir = ScratchFolderForTest();
};

// The bounding box of the pixels brighter than `threshold` in any channel.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

Box BrightBox(const Image& image, int threshold) {
    Box box;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > threshold || g > threshold || b > threshold) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// One still, square particle at world (100, 50), 8 native units across, in
// a room whose viewport moves by (3, 1) every frame. A viewport set by a
// script takes effect at the next frame, as in the engine. The frame step
// scrolls the emitters by twice the viewport, so the square's top-left
// corner lands on the back buffer at ((96 - 2 vx) * 2, (46 + 20 - 2 vy) * 2),
// the 20 being the letterbox band in native lines.
TEST_F(ParticleScenes, AParticleFollowsTheScrollingViewport) {
    const std::string body = R"(
local e
function setup()
  local dust = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\WarehouseHoleOverlay.tga")
  e = VELT_PARTICLE_EMITTER_Create(1)
  VELT_PARTICLE_EMITTER_SetPosition1(e, 100.0, 50.0)
  VELT_PARTICLE_EMITTER_SetTexture(e, dust)
  VELT_PARTICLE_EMITTER_SetChannelID(e, 4)
  VELT_PARTICLE_EMITTER_SetLife(e, 100.0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 1000.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(e, 100.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(e, 8.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(e, 8.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(e, 8.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(e, 8.0)
  VELT_PARTICLE_EMITTER_SetStartColour(e, 255, 255, 255, 255)
  VELT_PARTICLE_EMITTER_SetEndColour(e, 255, 255, 255, 255)
  VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(e, 1)
  VELT_PARTICLE_EMITTER_Start(e)
end
function every_frame()
  host.viewport(3 * host.frame, host.frame)
end
)";
    const std::vector<Image> frames = Play(body, 12, 20, true);
    ASSERT_EQ(frames.size(), 12u);
    int seen = 0;
    for (int k = 0; k < 12; ++k) {
        const Box box = BrightBox(frames[k], 64);
        if (box.empty()) continue;
        ++seen;
        SCOPED_TRACE("frame " + std::to_string(k));
        const int vx = 3 * (k - 1), vy = k - 1;
        EXPECT_EQ(box.left, (96 - 2 * vx) * 2);
        EXPECT_EQ(box.top, (46 + 20 - 2 * vy) * 2);
        EXPECT_EQ(box.right - box.left + 1, 16);
        EXPECT_EQ(box.bottom - box.top + 1, 16);
    }
    EXPECT_GE(seen, 9) << "the particle is drawn from the frame after set-up on";
}

// Smoke rising and turning (alpha blending), rain falling aligned with its
// velocity (additive) and dust settling in a box (darkening), in three
// channels over a gradient, at three moments.
TEST_F(ParticleScenes, SmokeRainAndDustMatchTheGoldenImages) {
    const std::string body = R"(
function setup()
  local smokeTexture = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga")
  local rainTexture = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\RainParticle.tga")
  local dustTexture = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Dust.tga")

  local smoke = VELT_PARTICLE_EMITTER_Create(200)
  VELT_PARTICLE_EMITTER_SetPosition1(smoke, 90.0, 160.0)
  VELT_PARTICLE_EMITTER_SetTexture(smoke, smokeTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(smoke, 1)
  VELT_PARTICLE_EMITTER_SetLife(smoke, 60.0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(smoke, 12.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(smoke, 2.5)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(smoke, 1.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(smoke, -6.0, -30.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(smoke, 12.0, 10.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(smoke, 10.0, -45.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(smoke, 10.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(smoke, 36.0)
  VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(smoke, 10.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(smoke, 10.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(smoke, 36.0)
  VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(smoke, 360.0)
  VELT_PARTICLE_EMITTER_SetRotation(smoke, -40.0)
  VELT_PARTICLE_EMITTER_SetRotation_Deviation(smoke, 80.0)
  VELT_PARTICLE_EMITTER_SetStartColour(smoke, 210, 200, 190, 200)
  VELT_PARTICLE_EMITTER_SetStartColour_Deviation(smoke, 30, 30, 30, 40)
  VELT_PARTICLE_EMITTER_SetEndColour(smoke, 120, 120, 130, 0)
  VELT_PARTICLE_EMITTER_Start(smoke)
  VELT_PARTICLE_EMITTER_Evolve(smoke, 1.5)

  local rain = VELT_PARTICLE_EMITTER_Create(400)
  VELT_PARTICLE_EMITTER_SetType(rain, 1)
  VELT_PARTICLE_EMITTER_SetPosition1(rain, -40.0, -10.0)
  VELT_PARTICLE_EMITTER_SetPosition2(rain, 360.0, -10.0)
  VELT_PARTICLE_EMITTER_SetTexture(rain, rainTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(rain, 2)
  VELT_PARTICLE_EMITTER_SetBlendMode(rain, 1)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(rain, 1)
  VELT_PARTICLE_EMITTER_SetLife(rain, 1.0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(rain, 40.0)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(rain, 3)
  VELT_PARTICLE_EMITTER_SetParticleLife(rain, 0.9)
  VELT_PARTICLE_EMITTER_SetStartVelocity(rain, -40.0, 230.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(rain, 10.0, 40.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(rain, -40.0, 260.0)
  VELT_PARTICLE_EMITTER_SetUseVelocityParticles(rain, 1)
  VELT_PARTICLE_EMITTER_SetStartWidth(rain, 1.5)
  VELT_PARTICLE_EMITTER_SetEndWidth(rain, 1.5)
  VELT_PARTICLE_EMITTER_SetStartHeight(rain, 10.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(rain, 12.0)
  VELT_PARTICLE_EMITTER_SetStartColour(rain, 150, 170, 220, 150)
  VELT_PARTICLE_EMITTER_SetEndColour(rain, 150, 170, 220, 90)
  VELT_PARTICLE_EMITTER_Start(rain)
  VELT_PARTICLE_EMITTER_Evolve(rain, 1.0)

  local dust = VELT_PARTICLE_EMITTER_Create(300)
  VELT_PARTICLE_EMITTER_SetType(dust, 2)
  VELT_PARTICLE_EMITTER_SetPosition1(dust, 180.0, 120.0)
  VELT_PARTICLE_EMITTER_SetPosition2(dust, 300.0, 190.0)
  VELT_PARTICLE_EMITTER_SetTexture(dust, dustTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(dust, 0)
  VELT_PARTICLE_EMITTER_SetBlendMode(dust, 2)
  VELT_PARTICLE_EMITTER_SetLife(dust, 60.0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(dust, 30.0)
  VELT_PARTICLE_EMITTER_SetParticleLife(dust, 3.0)
  VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(dust, 1.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity(dust, -4.0, -2.0)
  VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(dust, 8.0, 4.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(dust, 0.0, 6.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(dust, 3.0)
  VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(dust, 2.0)
  VELT_PARTICLE_EMITTER_SetEndWidth(dust, 2.0)
  VELT_PARTICLE_EMITTER_SetStartHeight(dust, 3.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(dust, 2.0)
  VELT_PARTICLE_EMITTER_SetStartColour(dust, 120, 100, 60, 0)
  VELT_PARTICLE_EMITTER_SetEndColour(dust, 120, 100, 60, 255)
  VELT_PARTICLE_EMITTER_Start(dust)
  VELT_PARTICLE_EMITTER_Evolve(dust, 2.0)
end
function every_frame() end
)";
    const std::vector<Image> frames = Play(body, 30, 20, false);
    ASSERT_EQ(frames.size(), 30u);
    ExpectMatchesGolden(frames[2], "particles_weather_02.png", 2);
    ExpectMatchesGolden(frames[14], "particles_weather_14.png", 2);
    ExpectMatchesGolden(frames[29], "particles_weather_29.png", 2);
    // Under Software the plug-in draws into the engine's picture itself.
    ExpectDriverGivesTheSameFrames(body, 30, 20, 640, "software", 5);
}

// Rain spawned along a line twice as wide as the screen, over a room whose
// viewport pans: only the visible part of the line spawns, and the drops
// scroll with the room.
TEST_F(ParticleScenes, RainOverAScrollingRoomMatchesTheGoldenImages) {
    const std::string body = R"(
function setup()
  local rainTexture = VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\RainParticle.tga")
  local rain = VELT_PARTICLE_EMITTER_Create(600)
  VELT_PARTICLE_EMITTER_SetType(rain, 1)
  VELT_PARTICLE_EMITTER_SetPosition1(rain, -100.0, -20.0)
  VELT_PARTICLE_EMITTER_SetPosition2(rain, 700.0, -20.0)
  VELT_PARTICLE_EMITTER_SetTexture(rain, rainTexture)
  VELT_PARTICLE_EMITTER_SetChannelID(rain, 3)
  VELT_PARTICLE_EMITTER_SetNoTimeOut(rain, 1)
  VELT_PARTICLE_EMITTER_SetLife(rain, 1.0)
  VELT_PARTICLE_EMITTER_SetEmittionRate(rain, 30.0)
  VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(rain, 4)
  VELT_PARTICLE_EMITTER_SetParticleLife(rain, 1.2)
  VELT_PARTICLE_EMITTER_SetStartVelocity(rain, 0.0, 200.0)
  VELT_PARTICLE_EMITTER_SetEndVelocity(rain, 0.0, 220.0)
  VELT_PARTICLE_EMITTER_SetStartWidth(rain, 1.5)
  VELT_PARTICLE_EMITTER_SetEndWidth(rain, 1.5)
  VELT_PARTICLE_EMITTER_SetStartHeight(rain, 8.0)
  VELT_PARTICLE_EMITTER_SetEndHeight(rain, 8.0)
  VELT_PARTICLE_EMITTER_SetStartColour(rain, 200, 220, 255, 200)
  VELT_PARTICLE_EMITTER_SetEndColour(rain, 200, 220, 255, 200)
  VELT_PARTICLE_EMITTER_Start(rain)
end
function every_frame()
  host.viewport(4 * host.frame, 0)
end
)";
    const std::vector<Image> frames = Play(body, 40, 20, false, 1280);
    ASSERT_EQ(frames.size(), 40u);
    ExpectMatchesGolden(frames[20], "particles_scroll_20.png", 2);
    ExpectMatchesGolden(frames[39], "particles_scroll_39.png", 2);
    // Under Software the same; under OpenGL too, the rain being alpha-blended.
    ExpectDriverGivesTheSameFrames(body, 40, 20, 1280, "software", 5);
    ExpectDriverGivesTheSameFrames(body, 40, 20, 1280, "ogl", 5);
}

}  // namespace
