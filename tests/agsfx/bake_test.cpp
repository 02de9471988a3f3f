// agsfx bake: the plug-in's drawing alone as straight-alpha frames of the
// smallest crop, a sprite sheet and an AGS Script; how each blend comes out
// (bake_frames.h); and what a bad command line or a scene that cannot be
// baked says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "agsfx/output/bake_frames.h"
#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "docs/tool_runner.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;
using agsfx::Box;
using agsfx::Unblend;
using pgfx::image::Image;

int Channel(std::uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFFu); }

std::uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

// A straight-alpha pixel drawn over an opaque one, as AGS draws a sprite.
std::uint32_t Over(std::uint32_t pixel, std::uint32_t under) {
    const int a = Channel(pixel, 24);
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= static_cast<std::uint32_t>((Channel(pixel, shift) * a + Channel(under, shift) * (255 - a) + 127) / 255)
               << shift;
    return out;
}

// Every channel of the two words, alpha included, within `tolerance`.
testing::AssertionResult Near(std::uint32_t expected, std::uint32_t actual, int tolerance) {
    for (int shift = 0; shift <= 24; shift += 8)
        if (std::abs(Channel(expected, shift) - Channel(actual, shift)) > tolerance)
            return testing::AssertionFailure() << std::hex << "expected 0x" << expected << ", got 0x" << actual;
    return testing::AssertionSuccess();
}

TEST(BakeFrames, EachBlendUnblendsAsTheManualSays) {
    struct Case {
        const char* what;
        std::uint32_t overBlack, overWhite, baked;
    };
    const Case cases[] = {
        {"nothing drawn", Rgb(0, 0, 0), Rgb(255, 255, 255), 0},
        {"opaque", Rgb(10, 20, 30), Rgb(10, 20, 30), 0xFF0A141Eu},
        // (200, 100, 50) at alpha 128: 128/255 of it over black, plus 127 over white.
        {"alpha blending", Rgb(100, 50, 25), Rgb(227, 177, 152), 0x80C86432u},
        // (255, 128, 0) added at alpha 128: white stays white.
        {"additive", Rgb(128, 64, 0), Rgb(255, 255, 255), 0x80FF8000u},
        {"darkening by a grey", Rgb(0, 0, 0), Rgb(127, 127, 127), 0x80000000u},
        // Half the red taken away only: black at the mean, a sixth.
        {"darkening by a tint", Rgb(0, 0, 0), Rgb(127, 255, 255), 0x2B000000u},
        // Red light: the mean coverage is raised to the brightest channel, so it stays exact over black.
        {"coloured additive", Rgb(200, 0, 0), Rgb(255, 255, 255), 0xC8FF0000u},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(c.baked, Unblend(c.overBlack, c.overWhite), 1)) << c.what;
}

// Whatever the two backgrounds showed, the baked pixel drawn over black gives
// back what the plug-in drew over black; and where the drawing was alpha
// blending (white - black the same in every channel), over white too.
TEST(BakeFrames, OverBlackIsAlwaysExactAndAlphaBlendingExactOverWhiteToo) {
    std::mt19937 random(27);
    std::uniform_int_distribution<int> level(0, 255);
    for (int i = 0; i < 20000; ++i) {
        int black[3], white[3];
        const int gap = level(random);  // alpha blending: 255 - alpha
        const bool alphaBlend = i % 2 == 0;
        for (int c = 0; c < 3; ++c) {
            black[c] = alphaBlend ? level(random) * (255 - gap) / 255 : level(random);
            white[c] = alphaBlend ? black[c] + gap : std::max(black[c], level(random));
        }
        const std::uint32_t overBlack = Rgb(black[0], black[1], black[2]);
        const std::uint32_t overWhite = Rgb(white[0], white[1], white[2]);
        const std::uint32_t baked = Unblend(overBlack, overWhite);
        ASSERT_TRUE(Near(overBlack, Over(baked, Rgb(0, 0, 0)), 1)) << "over black, case " << i;
        if (alphaBlend) {
            ASSERT_TRUE(Near(overWhite, Over(baked, Rgb(255, 255, 255)), 1)) << "over white, case " << i;
        }
    }
}

// Three untextured 8x8 sprites from frame 1 on, one of each blend mode, and
// a fourth in frame 2 only, in a 320x200 game shown in a 320x240 window.
const char* kScene =
    "scene = { size = {320, 240}, native = {320, 200}, frames = 4 }\n"
    "function game_start() VELT_GRAPHICS_Initialise(320, 200) end\n"
    "local sprites = {}\n"
    "local function Sprite(x, y, blend, r, g, b, a)\n"
    "  local s = VELT_SPRITE_Create()\n"
    "  VELT_SPRITE_SetPosition(s, x, y)\n"
    "  VELT_SPRITE_SetWidth(s, 8.0) VELT_SPRITE_SetHeight(s, 8.0)\n"
    "  VELT_SPRITE_SetBlendMode(s, blend)\n"
    "  VELT_SPRITE_SetChannelID(s, 4)\n"
    "  for corner = 1, 4 do _G['VELT_SPRITE_SetColour_' .. corner](s, r, g, b, a) end\n"
    "  return s\n"
    "end\n"
    "function repeatedly_execute()\n"
    "  if host.frame == 1 then\n"
    "    sprites = { Sprite(40.0, 30.0, 0, 200, 100, 50, 128), Sprite(60.0, 30.0, 1, 255, 128, 0, 128),\n"
    "                Sprite(80.0, 30.0, 2, 128, 128, 128, 255) }\n"
    "  end\n"
    "  if host.frame == 2 then sprites[4] = Sprite(100.0, 50.0, 0, 0, 0, 255, 255) end\n"
    "  if host.frame == 3 then sprites[4] = nil end\n"
    "  host.background('DATA/TEXTURES/TGA/Dust.tga')  -- never baked\n"
    "  for _, s in ipairs(sprites) do VELT_SPRITE_AddToDrawList(s) end\n"
    "end\n";

Image Load(const fs::path& path) {
    Image image;
    std::string error;
    EXPECT_TRUE(pgfx::image::LoadImageFile(path.string(), image, &error)) << path << ": " << error;
    return image;
}

std::string Frame(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", n);
    return name;
}

TEST(Bake, FramesAreThePluginsDrawingAloneInStraightAlphaCroppedToAllThatIsDrawn) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    WriteFile(folder / "scene.lua", kScene);
    Outcome bake = RunAgsfx({"bake", "scene.lua", "--frames", "1:3"}, folder);
    ASSERT_EQ(bake.exitCode, 0) << bake.err;
    const fs::path out = folder / "out/scene_baked";
    // The union of the sprites over the frames: x 40 to 88, y 30 to 38, and 100 to 108, 50 to 58 in frame 2.
    const Box crop{40, 30, 68, 28};
    EXPECT_NE(bake.err.find("crop 40,30,68,28"), std::string::npos) << bake.err;

    // Drawn live without the background, in the game's frame of the window (20 lines down).
    const fs::path live = folder / "live";
    std::string unlit = kScene;
    const size_t background = unlit.find("  host.background");
    unlit.erase(background, unlit.find('\n', background) + 1 - background);
    WriteFile(live / "scene.lua", unlit);
    CopyBuiltInTextures(live);
    Outcome run = RunAgsfx({"run", "scene.lua", "--out", "frames"}, live);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (int f = 1; f <= 3; ++f) {
        SCOPED_TRACE(Frame(f));
        const Image baked = Load(out / Frame(f));
        const Image drawn = Load(live / "frames" / Frame(f));
        ASSERT_EQ(baked.width, crop.width);
        ASSERT_EQ(baked.height, crop.height);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= crop.x && y >= crop.y && x < crop.x + crop.width && y < crop.y + crop.height;
                const std::uint32_t pixel = inside ? baked.argb[(y - crop.y) * crop.width + (x - crop.x)] : 0;
                ASSERT_TRUE(Near(drawn.argb[(y + 20) * 320 + x] | 0xFF000000u, Over(pixel, Rgb(0, 0, 0)), 1))
                    << "at " << x << "," << y;
            }
        // Each blend's sprite, as the manual says it bakes.
        EXPECT_TRUE(Near(0x80C86432u, baked.argb[4 * crop.width + 4], 1)) << "alpha blending";
        EXPECT_TRUE(Near(0x80FF8000u, baked.argb[4 * crop.width + 24], 1)) << "additive";
        EXPECT_TRUE(Near(0x80000000u, baked.argb[4 * crop.width + 44], 1)) << "darkening";
        EXPECT_EQ(baked.argb[4 * crop.width + 14], 0u) << "between the sprites";
    }

    // The sheet: the three frames in two columns, the fourth cell empty.
    const Image sheet = Load(out / "sheet.png");
    ASSERT_EQ(sheet.width, 2 * crop.width);
    ASSERT_EQ(sheet.height, 2 * crop.height);
    const Image second = Load(out / Frame(2));
    const Image third = Load(out / Frame(3));
    for (int y = 0; y < crop.height; ++y)
        for (int x = 0; x < crop.width; ++x) {
            ASSERT_EQ(sheet.argb[y * sheet.width + crop.width + x], second.argb[y * crop.width + x]);
            ASSERT_EQ(sheet.argb[(crop.height + y) * sheet.width + x], third.argb[y * crop.width + x]);
            ASSERT_EQ(sheet.argb[(crop.height + y) * sheet.width + crop.width + x], 0u);
        }

    // The script plays them at the scene's rate, and the checker takes it.
    const std::string script = ReadFile(out / "scene_baked.asc");
    for (const char* line : {"#define SCENE_FRAMES 3\r\n", "#define SCENE_WIDTH 68\r\n", "#define SCENE_COLUMNS 2\r\n",
                             "#define SCENE_RATE 40.0\r\n", "int Scene_Graphic() {", "(40, 30)"})
        EXPECT_NE(script.find(line), std::string::npos) << line << "\n" << script;
    ToolOutcome check = RunTool(PGFX_AGS_CHECK_PATH, {(out / "scene_baked.asc").string()}, folder / "check.txt");
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(Bake, CropEveryAndSheetCellsShapeWhatIsWritten) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    WriteFile(folder / "scene.lua", kScene);
    Outcome bake = RunAgsfx({"bake", "scene.lua", "--frames", "1:3", "--crop", "30,20,40,20", "--sheet-cells", "2",
                             "--out", "fx"},
                            folder);
    ASSERT_EQ(bake.exitCode, 0) << bake.err;
    for (int f = 1; f <= 3; ++f) {
        const Image frame = Load(folder / "fx" / Frame(f));
        EXPECT_EQ(frame.width, 40);
        EXPECT_EQ(frame.height, 20);
    }
    // Every second frame, 1 and 3, so that the cells stay evenly spaced: 20 a second.
    const Image sheet = Load(folder / "fx/sheet.png");
    EXPECT_EQ(sheet.width, 80);
    EXPECT_EQ(sheet.height, 20);
    const std::string script = ReadFile(folder / "fx/scene_baked.asc");
    EXPECT_NE(script.find("#define SCENE_FRAMES 2\r\n"), std::string::npos) << script;
    EXPECT_NE(script.find("#define SCENE_RATE 20.0\r\n"), std::string::npos) << script;

    // A second bake into the same folder replaces the first one's frames.
    bake = RunAgsfx({"bake", "scene.lua", "--frames", "2:3", "--out", "fx"}, folder);
    ASSERT_EQ(bake.exitCode, 0) << bake.err;
    EXPECT_FALSE(fs::exists(folder / "fx" / Frame(1)));
    EXPECT_TRUE(fs::exists(folder / "fx" / Frame(2)));
}

TEST(Bake, ACommandOrSceneThatCannotBeBakedSaysWhyAndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* scene;  // null: kScene
        int exitCode;
        const char* message;
    };
    // Plays that differ: the first leaves a file behind that moves the sprite in the second.
    const char* differing =
        "scene = { size = {64, 48}, frames = 3 }\n"
        "function game_start() VELT_GRAPHICS_Initialise(64, 48) end\n"
        "local s\n"
        "function repeatedly_execute()\n"
        "  if host.frame == 1 then\n"
        "    s = VELT_SPRITE_Create()\n"
        "    local seen = io.open('played.txt')\n"
        "    if seen then seen:close() VELT_SPRITE_SetPosition(s, 30.0, 10.0)\n"
        "    else io.open('played.txt', 'w'):close() VELT_SPRITE_SetPosition(s, 10.0, 10.0) end\n"
        "    VELT_SPRITE_SetWidth(s, 8.0) VELT_SPRITE_SetHeight(s, 8.0)\n"
        "  end\n"
        "  if s then VELT_SPRITE_AddToDrawList(s) end\n"
        "end\n";
    const Case cases[] = {
        {"an option of run's", {"--sheet"}, nullptr, 2, "'--sheet' is not an option of bake"},
        {"a crop outside the picture", {"--crop", "300,190,40,20"}, nullptr, 2,
         "--crop 300,190,40,20 reaches outside the 320x200 picture (bake crops in the game's native pixels)"},
        {"a range after the end", {"--frames", "9:"}, nullptr, 2, "starts after the scene's last frame, 3"},
        {"frames where nothing is drawn", {"--frames", "0:0"}, nullptr, 1,
         "the plug-in drew nothing in frames 0 to 0, so there is nothing to bake"},
        {"plays that differ", {}, differing, 1,
         "the scene did not play the same the second time: its calls into the plug-in differ from frame 1 on"},
        {"a scene that fails", {}, "function game_start() error('broken') end\n", 1, "scene.lua:1: broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchFolder folder = ScratchFolderForTest();
        CopyBuiltInTextures(folder);
        WriteFile(folder / "scene.lua", c.scene ? c.scene : kScene);
        std::vector<std::string> arguments = {"bake", "scene.lua"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Outcome bake = RunAgsfx(arguments, folder);
        EXPECT_EQ(bake.exitCode, c.exitCode) << bake.err;
        EXPECT_NE(bake.err.find(c.message), std::string::npos) << bake.err;
        EXPECT_FALSE(fs::exists(folder / "out")) << "something was written";
    }
    Outcome none = RunAgsfx({"bake"}, fs::temp_directory_path());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("bake needs a scene file"), std::string::npos) << none.err;
}

}  // namespace

namespace {

// The command line goes into the script's head as a comment: a line break
// in it (here in the --out folder's name) must not end the comment and turn
// the rest into code of the game's script.
TEST(Bake, TheCommandLineInTheScriptsHeadStaysAComment) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    WriteFile(folder / "scene.lua", kScene);
    const std::string out = "fx\nint injected;\n";
    Outcome bake = RunAgsfx({"bake", "scene.lua", "--frames", "1:1", "--out", out}, folder);
    ASSERT_EQ(bake.exitCode, 0) << bake.err;
    const std::string script = ReadFile(folder / out / "scene_baked.asc");
    EXPECT_NE(script.find("--out fx int injected; "), std::string::npos) << script;
    for (size_t at = 0; at < script.size();) {
        const size_t end = script.find("\r\n", at);
        const std::string line = script.substr(at, end - at);
        EXPECT_NE(line.rfind("int injected", 0), 0u) << "a line of code from the command line: " << line;
        at = end == std::string::npos ? script.size() : end + 2;
    }
}

}  // namespace
