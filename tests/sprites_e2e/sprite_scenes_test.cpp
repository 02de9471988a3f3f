// Sprites seen on screen: agsfx plays a scene over a known background and
// the frames it writes are compared with what the blend rules give, or with
// golden images of turned, flipped and tinted sprites in several channels.
// Set PGFX_UPDATE_GOLDEN=1 to write the golden images from this build.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/image_checks.h"
#include "common/rgb.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;
using pgfx::image::Image;

// A background in which neighbouring pixels differ, so a quad one pixel off shows.
std::uint32_t BackgroundPixel(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 |
           static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 | static_cast<std::uint32_t>(0x40 + ((x ^ y) & 0x7F));
}

class SpriteScenes : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "DATA" / "TEXTURES" / "TGA");
        // The six built-in textures: without them channels 0 to 2 stay empty.
        for (const char* file : kBuiltInTextures) {
            ASSERT_TRUE(WriteTga(dir / "DATA" / "TEXTURES" / "TGA" / (std::string(file) + ".tga"), 1, 1, {0xFFFFFFFFu}));
        }
    }

    void WriteBackground(int width, int height) {
        const Image background = ImageOf(width, height, BackgroundPixel);
        std::string error;
        ASSERT_TRUE(pgfx::image::WritePng((dir / "background.png").string(), background, &error)) << error;
    }

    // Plays a scene on a width x height back buffer for a game of the given
    // native size. `setup` runs once, at frame 1 (textures load only once
    // the device is there); every frame then adds the sprites in `sprites`,
    // a Lua table the setup fills. Returns the frames agsfx wrote.
    std::vector<Image> Play(const std::string& setup, int frames, int width, int height, int nativeWidth,
                            int nativeHeight, const std::string& everyFrame = "",
                            Warnings warnings = Warnings::Fail) {
        WriteBackground(width, height);
        std::ostringstream scene;
        scene << scenePrefix << "sprites = {}\n"
              << "local function setup()\n" << setup << "\nend\n"
              << "function game_start()\n"
              << "  VELT_GRAPHICS_Initialise(" << nativeWidth << ", " << nativeHeight << ")\n"
              << "  host.background(\"background.png\")\n"
              << "end\n"
              << "function repeatedly_execute()\n"
              << "  if host.frame == 1 then setup() end\n"
              << everyFrame << "\n"
              << "  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end\n"
              << "end\n";
        WriteFile(dir / "scene.lua", scene.str());
        std::vector<std::string> options = {"--size", std::to_string(width) + "x" + std::to_string(height)};
        options.insert(options.end(), driverOptions.begin(), driverOptions.end());
        return PlaySceneOnEveryThreadCount(dir, frames, options, warnings);
    }

    // Put before the scene, and added to every Play's command line.
    std::string scenePrefix;
    std::vector<std::string> driverOptions;

    const ScratchFolder dir = ScratchFolderForTest();
};

// One sprite per blend mode, each 40x40 at whole pixels in its own channel,
// over the known background; a scale of 1 and no letterbox band.
struct BlendCase {
    const char* name;
    int x, y;
    int channel;
    int blendMode;
    bool textured;  // the 4x4 texture of texel 0x80FFC040
    int r, g, b, a;
    // The pixel over background colour `dst`.
    std::function<Rgb(Rgb dst)> expected;
};

constexpr std::uint32_t kTexel = 0x80FFC040u;  // alpha 128, (255, 192, 64)

TEST_F(SpriteScenes, EachBlendModeOverAKnownBackground) {
    const double texelAlpha = 128 / 255.0;
    const std::vector<BlendCase> cases = {
        // Untextured: colour and alpha are the vertex colour's.
        {"alpha", 10, 10, 0, 0, false, 200, 40, 90, 160,
         [](Rgb d) { return Over({200, 40, 90}, d, 160 / 255.0); }},
        {"additive", 60, 10, 2, 1, false, 90, 200, 40, 100,
         [](Rgb d) { return Rgb{d.r + 90 * 100 / 255.0, d.g + 200 * 100 / 255.0, d.b + 40 * 100 / 255.0}; }},
        // Darkening premultiplies: (255, 100, 0) at alpha 128 is (128, 50, 0).
        {"darken", 110, 10, 3, 2, false, 255, 100, 0, 128,
         [](Rgb d) { return Rgb{d.r * (1 - 128 / 255.0), d.g * (1 - 50 / 255.0), d.b}; }},
        {"mode 7 as alpha", 160, 10, 5, 7, false, 30, 60, 250, 200,
         [](Rgb d) { return Over({30, 60, 250}, d, 200 / 255.0); }},
        {"alpha 0", 210, 10, 6, 0, false, 255, 255, 255, 0, [](Rgb d) { return d; }},
        // Textured: colour = texel x vertex colour, alpha = 2 x texel alpha x vertex alpha.
        {"textured, 2x alpha", 260, 10, 7, 0, true, 255, 255, 255, 100,
         [=](Rgb d) { return Over({255, 192, 64}, d, 2 * texelAlpha * 100 / 255.0); }},
        {"textured, saturated alpha", 10, 60, 8, 0, true, 255, 128, 255, 255,
         [](Rgb) { return Rgb{255, 192 * 128 / 255.0, 64}; }},
        {"textured additive", 60, 60, 1, 1, true, 255, 255, 255, 64,
         [=](Rgb d) {
             const double as = 2 * texelAlpha * 64 / 255.0;
             return Rgb{d.r + 255 * as, d.g + 192 * as, d.b + 64 * as};
         }},
    };
    ASSERT_TRUE(WriteTga(dir / "texel.tga", 4, 4, std::vector<std::uint32_t>(16, kTexel)));

    std::ostringstream setup;
    setup << "  local texture = VELT_TEXTURE_Load(\"texel.tga\")\n";
    for (const BlendCase& c : cases) {
        setup << "  do local s = VELT_SPRITE_Create()\n"
              << "    VELT_SPRITE_SetPosition(s, " << c.x << ".0, " << c.y << ".0)\n"
              << "    VELT_SPRITE_SetWidth(s, 40.0) VELT_SPRITE_SetHeight(s, 40.0)\n"
              << "    VELT_SPRITE_SetChannelID(s, " << c.channel << ")\n"
              << "    VELT_SPRITE_SetBlendMode(s, " << c.blendMode << ")\n"
              << "    VELT_SPRITE_SetColour_1(s, " << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")\n"
              << (c.textured ? "    VELT_SPRITE_SetTexture(s, texture)\n" : "")
              << "    sprites[#sprites + 1] = s end\n";
    }
    const int width = 320, height = 200;
    // Blend mode 7 is warned about, and drawn as alpha blending.
    const auto frames = Play(setup.str(), 4, width, height, width, height, "", Warnings::Allowed);
    ASSERT_EQ(frames.size(), 4u);

    Image want;
    want.width = width;
    want.height = height;
    std::vector<std::uint8_t> edges(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb c = RgbOf(BackgroundPixel(x, y));
            for (const BlendCase& b : cases) {
                if (x < b.x || x >= b.x + 40 || y < b.y || y >= b.y + 40) continue;
                c = b.expected(c);
                // The outline is left out: a device may round its edges either way.
                if (x == b.x || y == b.y || x == b.x + 39 || y == b.y + 39) edges[y * width + x] = 1;
            }
            want.argb.push_back(ToArgb(c));
        }
    }
    // Frames 2 and 3 are both drawn from a full draw list; compare both.
    ExpectSameImage(want, frames[2], "frame_2", 2, edges);
    ExpectSameImage(want, frames[3], "frame_3", 2, edges);
}

// Turned, flipped, tinted and clipped sprites of a four-colour texture in
// channels of all three drawing events, on a letterboxed 640x480 back
// buffer for a 320x200 game, first with anisotropic filtering and then with
// point sampling and its half-texel shift.
TEST_F(SpriteScenes, TurnedFlippedAndTintedSpritesMatchTheGoldenImages) {
    std::vector<std::uint32_t> quadrants(64);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t colours[4] = {0xFFE03020u, 0xFF30D040u, 0xFF2040E0u, 0x80FFFFFFu};
            quadrants[y * 8 + x] = colours[(y / 4) * 2 + (x / 4)];
        }
    }
    ASSERT_TRUE(WriteTga(dir / "quadrants.tga", 8, 8, quadrants));

    const std::string setup = R"(
  local q = VELT_TEXTURE_Load("quadrants.tga")
  local function add(channel, x, y, w, h)
    local s = VELT_SPRITE_Create()
    VELT_SPRITE_SetTexture(s, q)
    VELT_SPRITE_SetPosition(s, x + 0.0, y + 0.0)
    VELT_SPRITE_SetWidth(s, w + 0.0) VELT_SPRITE_SetHeight(s, h + 0.0)
    VELT_SPRITE_SetChannelID(s, channel)
    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)
    sprites[#sprites + 1] = s
    return s
  end
  -- Channel 7 is added first but drawn last, over channel 1.
  local top = add(7, 70, 70, 40, 40)
  VELT_SPRITE_SetPivot(top, 20.0, 20.0) VELT_SPRITE_SetAngle(top, -45.0)
  VELT_SPRITE_SetBlendMode(top, 1) VELT_SPRITE_SetColour_1(top, 255, 255, 255, 110)
  local turned = add(1, 60, 60, 48, 48)
  VELT_SPRITE_SetPivot(turned, 24.0, 24.0) VELT_SPRITE_SetAngle(turned, 30.0)
  VELT_SPRITE_SetColour_1(turned, 255, 200, 120, 255)
  local h = add(4, 130, 20, 40, 30) VELT_SPRITE_SetFlipped_H(h, 1)
  local v = add(4, 180, 20, 40, 30) VELT_SPRITE_SetFlipped_V(v, 1)
  local g = add(5, 230, 20, 60, 40) VELT_SPRITE_SetFlipped_H(g, 1) VELT_SPRITE_SetFlipped_V(g, 1)
  VELT_SPRITE_SetGourard(g, 1)
  VELT_SPRITE_SetColour_1(g, 255, 0, 0, 255) VELT_SPRITE_SetColour_2(g, 0, 255, 0, 255)
  VELT_SPRITE_SetColour_3(g, 0, 0, 255, 255) VELT_SPRITE_SetColour_4(g, 255, 255, 0, 160)
  local dark = add(2, 20, 130, 280, 24) VELT_SPRITE_SetTexture(dark, 0)
  VELT_SPRITE_SetBlendMode(dark, 2) VELT_SPRITE_SetColour_1(dark, 200, 120, 40, 200)
  local clipped = add(8, 150, 110, 64, 64) VELT_SPRITE_SetClipRectangle(clipped, 4.0, 0.0, 8.0, 4.0)
  VELT_SPRITE_SetAngle(clipped, 10.0)
  local big = add(3, 230, 100, 64, 64) VELT_SPRITE_SetGourard(big, 1)
  VELT_SPRITE_SetColour_1(big, 255, 255, 255, 255) VELT_SPRITE_SetColour_2(big, 255, 255, 255, 64)
  VELT_SPRITE_SetColour_3(big, 255, 255, 255, 64) VELT_SPRITE_SetColour_4(big, 255, 255, 255, 255)
)";
    const auto frames = Play(setup, 6, 640, 480, 320, 200, "  if host.frame == 4 then VELT_GRAPHICS_SetAnisotropicFilter(0) end");
    ASSERT_EQ(frames.size(), 6u);

    ExpectMatchesGolden(frames[3], "sprites_anisotropic.png", 2);
    ExpectMatchesGolden(frames[5], "sprites_point.png", 2);
    // Point sampling shows texels as whole blocks, anisotropic filtering blends them.
    EXPECT_NE(frames[3].argb, frames[5].argb);

    // The same scene, given its native size (without one a virtual screen
    // cannot be laid out as the engine would), under Software: the plug-in
    // draws into the engine's picture itself, every blend as under Direct3D 9.
    scenePrefix = "scene = { native = {320, 200} }\n";
    const std::string pointFromFrame4 = "  if host.frame == 4 then VELT_GRAPHICS_SetAnisotropicFilter(0) end";
    const auto d3d9 = Play(setup, 6, 640, 480, 320, 200, pointFromFrame4);
    driverOptions = {"--driver", "software"};
    const auto software = Play(setup, 6, 640, 480, 320, 200, pointFromFrame4);
    ASSERT_EQ(software.size(), d3d9.size());
    for (std::size_t f = 0; f < d3d9.size(); ++f)
        ExpectSameImage(d3d9[f], software[f], "software_frame_" + std::to_string(f), 5);
}

}  // namespace
