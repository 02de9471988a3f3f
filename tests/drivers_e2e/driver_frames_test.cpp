// What a player sees of the effects under each driver, against Direct3D 9:
// agsfx plays the same scene with --driver d3d9, software and ogl.
//
// Under Software the plug-in draws into the picture itself, so its frames
// are Direct3D 9's. Under OpenGL it draws into a transparent stage that the
// engine composites with straight alpha, and a stage pixel can follow
// Direct3D 9 only as far as one alpha can: for each pixel, with P the
// picture the draws make over black and T what of the background they let
// through on each channel (the picture over white less P), the stage's alpha
// is a = max(1 - mid(T), max(P)), so the stage is off by B x |T - (1 - a)| on
// each channel over a background B. That is 0 where every channel lets the
// same part through (alpha blending, fades, darkening by a grey), up to half
// the spread of T for darkening by a colour, and up to B x max(P) for
// additive light. The tests work out that bound pixel by pixel from the
// scene drawn over black and over white and hold the OpenGL frames to it,
// and print the largest difference of each blend over dark, mid and light
// rooms (the manual's table comes from these lines).
//
// OpenGL's stage screens are composited through a real GL (Mesa's, without
// a display) and again through agsfx's own device: the two must agree.
// Under CI the GL must be there; elsewhere, without one, only the device's
// composite is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/image_checks.h"
#include "common/test_folders.h"
#include "device/gl_composite.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;
using pgfx::image::Image;

// The Wine comparison's per-channel tolerance: rounding of the stage's
// straight alpha and of the composite.
constexpr int kTolerance = 5;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

int LargestDifference(const Image& a, const Image& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.argb.size() && i < b.argb.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(Channel(a.argb[i], shift) - Channel(b.argb[i], shift)));
    return most;
}

// Whether a real GL composites here, asked once.
bool HaveGl() {
    static const bool have = [] {
        std::string why;
        const bool opened = pgfx::host::GlCompositor::Open(&why) != nullptr;
        const char* ci = std::getenv("CI");
        if (!opened && ci != nullptr && std::string(ci) == "true")
            ADD_FAILURE() << "no GL under CI (Mesa's EGL is installed by scripts/lib/deps.sh): " << why;
        if (!opened) std::printf("no GL here (%s): OpenGL composited through agsfx's device only\n", why.c_str());
        return opened;
    }();
    return have;
}

class DriverFrames : public ::testing::Test {
protected:
    void SetUp() override { CopyBuiltInTextures(dir); }

    // The frames under OpenGL, composited through the GL where there is one,
    // checked against those composited through the device.
    std::vector<Image> PlayOpenGL(int frames) {
        const std::vector<Image> device = Play("ogl", frames, {"--gl", "off"});
        if (!HaveGl()) return device;
        const std::vector<Image> gl = Play("ogl", frames, {"--gl", "on"});
        EXPECT_EQ(gl.size(), device.size());
        int worst = 0;
        for (std::size_t f = 0; f < gl.size() && f < device.size(); ++f)
            worst = std::max(worst, LargestDifference(gl[f], device[f]));
        EXPECT_LE(worst, 1) << "the GL's composite and the device's differ";
        return gl;
    }

    // The frames of scene.lua under `driver`, every one of `frames`.
    std::vector<Image> Play(const std::string& driver, int frames, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> options = {"--driver", driver};
        options.insert(options.end(), extra.begin(), extra.end());
        return PlayScene(dir, frames, options, Warnings::Allowed);
    }

    const ScratchFolder dir = ScratchFolderForTest();
};

// One blend of the plug-in's: sprites, turned and tinted, and an emitter's
// particles, all in that blend mode, over a flat room of one colour (the
// scene's background), on a 160x120 game drawn 1:1. All in channels 0 to 2,
// which one stage takes (each drawing event has its own, composited over
// what the events before left, so each event is off by its own bound).
struct Blend {
    const char* name;
    int mode;
    int r, g, b, a;  // the colour the sprites and particles are tinted with
};

std::string BlendScene(const Blend& blend) {
    std::ostringstream s;
    s << "scene = { size = {160, 120}, fps = 40, native = {160, 120} }\n"
      << "local sprites = {}\n"
      << "function game_start()\n"
      << "  VELT_GRAPHICS_Initialise(160, 120)\n"
      << "  host.background('room.png')\n"
      << "end\n"
      << "local function setup()\n"
      << "  local smoke = VELT_TEXTURE_Load('DATA\\\\TEXTURES\\\\TGA\\\\Smoke.tga')\n"
      << "  for i = 0, 3 do\n"
      << "    local s = VELT_SPRITE_Create()\n"
      << "    VELT_SPRITE_SetTexture(s, smoke)\n"
      << "    VELT_SPRITE_SetPosition(s, 20 + i * 33, 30 + (i % 2) * 30)\n"
      << "    VELT_SPRITE_SetWidth(s, 50) VELT_SPRITE_SetHeight(s, 40)\n"
      << "    VELT_SPRITE_SetPivot(s, 25, 20) VELT_SPRITE_SetAngle(s, i * 25)\n"
      << "    VELT_SPRITE_SetChannelID(s, i % 2 == 0 and 0 or 2)\n"
      << "    VELT_SPRITE_SetBlendMode(s, " << blend.mode << ")\n"
      << "    VELT_SPRITE_SetColour_1(s, " << blend.r << ", " << blend.g << ", " << blend.b << ", " << blend.a << ")\n"
      << "    sprites[#sprites + 1] = s\n"
      << "  end\n"
      << "  local e = VELT_PARTICLE_EMITTER_Create(60)\n"
      << "  VELT_PARTICLE_EMITTER_SetType(e, 2)\n"
      << "  VELT_PARTICLE_EMITTER_SetPosition1(e, 30, 70) VELT_PARTICLE_EMITTER_SetPosition2(e, 130, 110)\n"
      << "  VELT_PARTICLE_EMITTER_SetTexture(e, smoke)\n"
      << "  VELT_PARTICLE_EMITTER_SetChannelID(e, 1)\n"
      << "  VELT_PARTICLE_EMITTER_SetBlendMode(e, " << blend.mode << ")\n"
      << "  VELT_PARTICLE_EMITTER_SetEmittionRate(e, 40)\n"
      << "  VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1) VELT_PARTICLE_EMITTER_SetLife(e, 1)\n"
      << "  VELT_PARTICLE_EMITTER_SetParticleLife(e, 3)\n"
      << "  VELT_PARTICLE_EMITTER_SetStartVelocity(e, 0, -10)\n"
      << "  VELT_PARTICLE_EMITTER_SetStartWidth(e, 20) VELT_PARTICLE_EMITTER_SetEndWidth(e, 30)\n"
      << "  VELT_PARTICLE_EMITTER_SetStartHeight(e, 20) VELT_PARTICLE_EMITTER_SetEndHeight(e, 30)\n"
      << "  VELT_PARTICLE_EMITTER_SetStartColour(e, " << blend.r << ", " << blend.g << ", " << blend.b << ", " << blend.a
      << ")\n"
      << "  VELT_PARTICLE_EMITTER_SetEndColour(e, " << blend.r << ", " << blend.g << ", " << blend.b << ", 0)\n"
      << "  VELT_PARTICLE_EMITTER_Start(e)\n"
      << "  VELT_PARTICLE_EMITTER_Evolve(e, 2)\n"
      << "end\n"
      << "function repeatedly_execute()\n"
      << "  if host.frame == 1 then setup() end\n"
      << "  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end\n"
      << "end\n";
    return s.str();
}

void WriteRoom(const fs::path& folder, std::uint32_t colour) {
    const Image room = ImageOf(160, 120, [&](int, int) { return colour; });
    std::string error;
    ASSERT_TRUE(pgfx::image::WritePng((folder / "room.png").string(), room, &error)) << error;
}

TEST_F(DriverFrames, EachBlendUnderOpenGLStaysWithinWhatOneAlphaAllowsAndSoftwareIsExact) {
    const Blend blends[] = {
        {"alpha", 0, 255, 200, 120, 200},
        {"additive", 1, 255, 160, 60, 200},
        {"darkening by a grey", 2, 160, 160, 160, 255},
        {"darkening by a colour", 2, 200, 90, 20, 255},
    };
    const struct Room {
        const char* name;
        std::uint32_t colour;
    } rooms[] = {{"dark", 0xFF202830u}, {"mid", 0xFF808080u}, {"light", 0xFFE8E0D0u}};
    constexpr int kFrames = 12;
    for (const Blend& blend : blends) {
        SCOPED_TRACE(blend.name);
        WriteFile(dir / "scene.lua", BlendScene(blend));
        // What the draws make over black and over white, on Direct3D 9.
        WriteRoom(dir, 0xFF000000u);
        const std::vector<Image> overBlack = Play("d3d9", kFrames);
        WriteRoom(dir, 0xFFFFFFFFu);
        const std::vector<Image> overWhite = Play("d3d9", kFrames);
        std::string line = std::string("largest difference from Direct3D 9, ") + blend.name + ":";
        for (const Room& room : rooms) {
            SCOPED_TRACE(room.name);
            WriteRoom(dir, room.colour);
            const std::vector<Image> d3d9 = Play("d3d9", kFrames);
            const std::vector<Image> software = Play("software", kFrames);
            const std::vector<Image> ogl = PlayOpenGL(kFrames);
            ASSERT_EQ(d3d9.size(), static_cast<size_t>(kFrames));
            ASSERT_EQ(software.size(), d3d9.size());
            ASSERT_EQ(ogl.size(), d3d9.size());
            int worstSoftware = 0, worstOgl = 0, beyond = 0;
            for (int f = 0; f < kFrames; ++f) {
                worstSoftware = std::max(worstSoftware, LargestDifference(d3d9[f], software[f]));
                for (std::size_t i = 0; i < d3d9[f].argb.size(); ++i) {
                    const std::uint32_t black = overBlack[f].argb[i], white = overWhite[f].argb[i];
                    int through[3], light = 0;
                    for (int c = 0; c < 3; ++c) {
                        through[c] = std::max(0, Channel(white, 16 - 8 * c) - Channel(black, 16 - 8 * c));
                        light = std::max(light, Channel(black, 16 - 8 * c));
                    }
                    const int least = std::min({through[0], through[1], through[2]});
                    const int most = std::max({through[0], through[1], through[2]});
                    const int alpha = std::max(255 - (least + most + 1) / 2, light);
                    for (int c = 0; c < 3; ++c) {
                        const int shift = 16 - 8 * c;
                        const int difference = std::abs(Channel(d3d9[f].argb[i], shift) - Channel(ogl[f].argb[i], shift));
                        worstOgl = std::max(worstOgl, difference);
                        // Additive light saturates over white, which hides
                        // what it lets through (all of it): its bound is
                        // the whole alpha.
                        const int missed = blend.mode == 1 ? alpha : std::abs(through[c] - (255 - alpha));
                        const int bound = kTolerance + (Channel(room.colour, shift) * missed + 254) / 255;
                        beyond += difference > bound;
                    }
                }
            }
            EXPECT_LE(worstSoftware, kTolerance) << "Software differs from Direct3D 9";
            EXPECT_EQ(beyond, 0) << "OpenGL channels beyond the bound one alpha allows";
            if (blend.mode == 0 || std::string(blend.name) == "darkening by a grey") {
                EXPECT_LE(worstOgl, kTolerance) << "OpenGL is not exact where one alpha is";
            }
            line += std::string(" ") + room.name + " " + std::to_string(worstOgl) + " (software " +
                    std::to_string(worstSoftware) + ")";
        }
        std::printf("%s\n", line.c_str());
        RecordProperty(blend.name, line);
    }
}

// Every example, played a while under each driver: Software's frames are
// Direct3D 9's, and so are OpenGL's where the scene uses no additive light
// (the fades, the rain and the sprites); the campfire's glow under OpenGL is
// only ever darker than Direct3D 9's.
TEST_F(DriverFrames, EveryExampleUnderSoftwareIsDirect3D9sAndUnderOpenGLWhereItCanBe) {
    const struct Example {
        const char* scene;
        bool additive;
        int frames;
    } examples[] = {{"campfire", true, 80}, {"fades", false, 240}, {"rain", false, 60}, {"sprites", false, 40}};
    for (const Example& example : examples) {
        SCOPED_TRACE(example.scene);
        fs::copy(fs::path(PGFX_SOURCE_DIR) / "examples", dir.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(dir / (std::string(example.scene) + ".lua"), dir / "scene.lua", fs::copy_options::overwrite_existing);
        const std::vector<Image> d3d9 = Play("d3d9", example.frames);
        const std::vector<Image> software = Play("software", example.frames);
        const std::vector<Image> ogl = PlayOpenGL(example.frames);
        ASSERT_EQ(software.size(), d3d9.size());
        ASSERT_EQ(ogl.size(), d3d9.size());
        int worstSoftware = 0, worstOgl = 0, brighter = 0;
        for (std::size_t f = 0; f < d3d9.size(); ++f) {
            worstSoftware = std::max(worstSoftware, LargestDifference(d3d9[f], software[f]));
            worstOgl = std::max(worstOgl, LargestDifference(d3d9[f], ogl[f]));
            for (std::size_t i = 0; i < d3d9[f].argb.size(); ++i)
                for (int shift = 0; shift < 24; shift += 8)
                    brighter += Channel(ogl[f].argb[i], shift) > Channel(d3d9[f].argb[i], shift) + kTolerance;
        }
        EXPECT_LE(worstSoftware, kTolerance);
        if (!example.additive) {
            EXPECT_LE(worstOgl, kTolerance);
        }
        EXPECT_EQ(brighter, 0) << "OpenGL brighter than Direct3D 9";
        std::printf("%s: largest difference from Direct3D 9 under Software %d, under OpenGL %d\n", example.scene,
                    worstSoftware, worstOgl);
    }
}

}  // namespace
