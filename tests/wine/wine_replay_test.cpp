// The Windows DLL on a real Direct3D 9 (Wine's) against the Linux plug-in on
// our software device: each scene under scenes/ is played by agsfx with
// --record, replayed through the DLL by agsfx.exe replay under Wine, and every
// frame compared. Also what the editor and engine see of the DLL under Wine:
// its ten exports, its name and the script header, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/tga_writer.h"
#include "device/frame_layout.h"
#include "image/image.h"
#include "replay/recording.h"
#include "scene_comparison.h"
#include "wine_session.h"

namespace pgfx::winecheck {
namespace {
namespace fs = std::filesystem;
using testing::ReadFile;

// How a scene's frames are compared. Axis-aligned quads at whole-pixel
// positions cover the same pixels on every Direct3D 9 implementation, so
// such scenes are compared pixel for pixel. Turned quads have edges whose
// coverage depends on the rasteriser's sub-pixel precision; there pixels on
// primitive edges are left out (EdgeMask).
//
// Our scenes under tests/wine/scenes/ play in full; the examples that game
// makers are shown play their first 40 frames.
//
// A run with --every K writes only every K-th frame; the frames between are
// still drawn, and the replay must prepare each of them as the engine does
// (cleared, background) or the plug-in's drawing piles up until the next
// written one.
struct Scene {
    const char* name;    // the test's name and its working folder
    const char* script;  // the scene file's name without ".lua"
    const char* folder;  // relative to the source tree
    bool turned;
    int frames;          // 0: the scene's own count
    int every = 1;       // agsfx --every
    Bits bits = Bits::x86;  // which Windows build replays it
    // The engine's way of rendering (agsfx --render-to) with the scene's
    // own size as the game's native size, in a back buffer of `size`;
    // null: as the scene says.
    const char* render = nullptr;
    const char* size = nullptr;
    // The engine generation and the player's filter (agsfx --engine,
    // --filter); null: the default (3.6, nearest).
    const char* engine = nullptr;
    const char* filter = nullptr;
};

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }
}  // namespace
void PrintTo(Bits bits, std::ostream* out) { *out << (bits == Bits::x64 ? "x64" : "x86"); }
namespace {

const Scene kScenes[] = {
    {"sprites_blend", "sprites_blend", "tests/wine/scenes", false, 0},
    {"fade_plain", "fade_plain", "tests/wine/scenes", false, 0},
    {"sprites_turned", "sprites_turned", "tests/wine/scenes", true, 0},
    {"fade_layered", "fade_layered", "tests/wine/scenes", true, 0},
    {"emitters", "emitters", "tests/wine/scenes", true, 0},
    {"rooms", "rooms", "tests/wine/scenes", false, 0},
    {"rooms_every_4", "rooms", "tests/wine/scenes", false, 0, 4},
    {"huge_angles", "huge_angles", "tests/wine/scenes", true, 0},
    {"campfire", "campfire", "examples", true, 40},
    {"rain", "rain", "examples", true, 40},
    {"sprites", "sprites", "examples", true, 40},
    {"fades", "fades", "examples", true, 40},
    // The 64-bit DLL, where every script argument arrives pointer-sized:
    // sprites, emitters, fades and the room's script results, under 4.0,
    // the first engine whose 64-bit builds hand the device over whole
    // (x64_truncated below: the earlier ones).
    {"x64_sprites_blend", "sprites_blend", "tests/wine/scenes", false, 0, 1, Bits::x64, nullptr, nullptr, "4.0"},
    {"x64_sprites_turned", "sprites_turned", "tests/wine/scenes", true, 0, 1, Bits::x64, nullptr, nullptr, "4.0"},
    {"x64_emitters", "emitters", "tests/wine/scenes", true, 0, 1, Bits::x64, nullptr, nullptr, "4.0"},
    {"x64_fade_layered", "fade_layered", "tests/wine/scenes", true, 0, 1, Bits::x64, nullptr, nullptr, "4.0"},
    {"x64_rooms", "rooms", "tests/wine/scenes", false, 0, 1, Bits::x64, nullptr, nullptr, "4.0"},
    {"x64_viewports", "viewports", "tests/wine/scenes", true, 0, 1, Bits::x64, nullptr, nullptr, "4.0"},
    // Every engine generation: all the scenes above play in 3.6, the one
    // most games run; each other generation plays a set that shows where it
    // differs (its target, clear, stretch and clipping, its cameras), the
    // viewports scene in all of them. The frames and recordings come from
    // agsfx --engine, which plays the generation on our device as the
    // replay plays it on Wine's.
    {"viewports", "viewports", "tests/wine/scenes", true, 0},
    {"screen_viewports", "viewports", "tests/wine/scenes", true, 0, 1, Bits::x86, "screen", "640x540"},
    {"engine33_viewports", "viewports", "tests/wine/scenes", true, 0, 1, Bits::x86, nullptr, nullptr, "3.3"},
    {"engine33_emitters", "emitters", "tests/wine/scenes", true, 0, 1, Bits::x86, "backbuffer", "640x480", "3.3"},
    {"engine34_viewports", "viewports", "tests/wine/scenes", true, 0, 1, Bits::x86, "native", "640x480", "3.4"},
    {"engine34_layers", "layers", "tests/wine/scenes", true, 0, 1, Bits::x86, "native", "800x480", "3.4"},
    {"engine34_sprites_blend", "sprites_blend", "tests/wine/scenes", false, 0, 1, Bits::x86, nullptr, nullptr, "3.4"},
    {"engine40_viewports", "viewports", "tests/wine/scenes", true, 0, 1, Bits::x86, "native", "640x480", "4.0"},
    {"engine40_sprites_blend", "sprites_blend", "tests/wine/scenes", false, 0, 1, Bits::x86, nullptr, nullptr, "4.0"},
    {"engine40_layers", "layers", "tests/wine/scenes", true, 0, 1, Bits::x86, "native", "800x480", "4.0"},
    {"engine40_emitters", "emitters", "tests/wine/scenes", true, 0, 1, Bits::x86, nullptr, nullptr, "4.0"},
    // A device reset mid-run, and the screen faded out and without a room.
    {"resize", "resize", "tests/wine/scenes", true, 0},
    {"screen_resize", "resize", "tests/wine/scenes", true, 0, 1, Bits::x86, "screen", "640x480"},
    {"fade_screen", "fade_screen", "tests/wine/scenes", false, 0},
    // The engine's three ways of rendering, each with sprites, emitters
    // and fades of a 320x240 game: the back buffer twice the game's size;
    // a native target stretched twice onto a wider back buffer (bands left
    // and right); the back buffer with the game's frame twice its size in a
    // taller one (bands above and below). Whole scales keep point samples
    // of the stretch off texel boundaries, where implementations may differ.
    // The blend-mode sprites play only where the game's pixels stay 1:1
    // (native): the odd magnifications that keep their point samples off
    // texel boundaries turn even at twice the size.
    {"backbuffer_emitters", "emitters", "tests/wine/scenes", true, 0, 1, Bits::x86, "backbuffer", "640x480"},
    {"backbuffer_fade_layered", "fade_layered", "tests/wine/scenes", true, 0, 1, Bits::x86, "backbuffer", "640x480"},
    {"native_sprites_blend", "sprites_blend", "tests/wine/scenes", false, 0, 1, Bits::x86, "native", "800x480"},
    {"native_emitters", "emitters", "tests/wine/scenes", true, 0, 1, Bits::x86, "native", "800x480"},
    {"native_fade_layered", "fade_layered", "tests/wine/scenes", true, 0, 1, Bits::x86, "native", "800x480"},
    {"screen_emitters", "emitters", "tests/wine/scenes", true, 0, 1, Bits::x86, "screen", "640x540"},
    {"screen_fade_layered", "fade_layered", "tests/wine/scenes", true, 0, 1, Bits::x86, "screen", "640x540"},
    // The engine's background, objects and GUI layers where the engine
    // draws them, scaled with the game's picture, in every mode.
    {"layers", "layers", "tests/wine/scenes", true, 0},
    {"backbuffer_layers", "layers", "tests/wine/scenes", true, 0, 1, Bits::x86, "backbuffer", "640x480"},
    {"native_layers", "layers", "tests/wine/scenes", true, 0, 1, Bits::x86, "native", "800x480"},
    {"screen_layers", "layers", "tests/wine/scenes", true, 0, 1, Bits::x86, "screen", "640x540"},
};

// A fresh working folder for one scene, laid out like a game's folder: the
// scene's folder with its assets, the test textures, and the six built-in
// textures under DATA/.
fs::path PrepareFolder(const Scene& scene) {
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / scene.name;
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(fs::path(PGFX_SOURCE_DIR) / scene.folder, work, fs::copy_options::recursive);
    if (!fs::exists(work / "DATA")) testing::CopyBuiltInTextures(work);
    WriteTestTextures(work);
    return work;
}

#define SKIP_OR_FAIL_WITHOUT_WINE(bits)                                                      \
    do {                                                                                     \
        const std::string why = WhyWineIsUnavailable(bits);                                  \
        if (!why.empty()) {                                                                  \
            if (WineRequired()) FAIL() << "the Wine check is required, but " << why;        \
            GTEST_SKIP() << "Wine check skipped: " << why;                                   \
        }                                                                                    \
    } while (0)

// How many back-buffer pixels one pixel of the target the plug-in draws
// into spans, whole: the stretch of a native target, else 1.
int StretchOf(const fs::path& work) {
    replay::Recording recording;
    layout::RenderMode mode = layout::RenderMode::BackBuffer;
    if (!replay::LoadRecording((work / "recording.txt").string(), recording, nullptr) || !recording.render.given ||
        !layout::ParseRenderMode(recording.render.mode, mode) || mode != layout::RenderMode::Native) {
        return 1;
    }
    const layout::FrameLayout l = layout::ComputeFrameLayout(mode, recording.render.nativeWidth,
                                                             recording.render.nativeHeight, recording.width,
                                                             recording.height);
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(l.stretch.width) / l.nativeWidth)));
}

// Plays the scene with agsfx into <work>/linux, recording it.
RunResult Record(const Scene& scene, const fs::path& work) {
    std::string script = std::string(scene.script) + ".lua";
    if (scene.render) {
        // The scene as a game of its own size: a script that plays it with
        // that size as the native one.
        const std::string wrapper = std::string(scene.script) + "_native.lua";
        std::ofstream(work / wrapper) << "dofile(\"" << script << "\")\n"
                                      << "scene.native = {scene.size[1], scene.size[2]}\n";
        script = wrapper;
    }
    std::vector<std::string> agsfx = {PGFX_AGSFX_PATH, "run", (work / script).string(), "--out",
                                      (work / "linux").string(), "--record", (work / "recording.txt").string()};
    if (scene.frames > 0) agsfx.insert(agsfx.end(), {"--frames", std::to_string(scene.frames)});
    if (scene.every > 1) agsfx.insert(agsfx.end(), {"--every", std::to_string(scene.every)});
    if (scene.render) agsfx.insert(agsfx.end(), {"--render-to", scene.render, "--size", scene.size});
    if (scene.engine) agsfx.insert(agsfx.end(), {"--engine", scene.engine});
    if (scene.filter) agsfx.insert(agsfx.end(), {"--filter", scene.filter});
    return winecheck::Run(agsfx, work.string());
}

// Replays <work>/recording.txt under Wine into <work>/<out>, through the
// DLL beside the scene's agsfx.exe (the one it loads unless told otherwise).
RunResult Replay(const Scene& scene, const fs::path& work, const std::string& out,
                 const std::vector<std::string>& options = {}) {
    std::vector<std::string> command = {AgsfxExePath(scene.bits), "replay",
                                        WindowsPath((work / "recording.txt").string()), "--out",
                                        WindowsPath((work / out).string())};
    command.insert(command.end(), options.begin(), options.end());
    return RunUnderWine(command, work.string(), scene.bits);
}

class WineReplay : public ::testing::TestWithParam<Scene> {};

TEST_P(WineReplay, FramesMatchTheSoftwareDevice) {
    SKIP_OR_FAIL_WITHOUT_WINE(GetParam().bits);
    const std::string scene = GetParam().name;
    const fs::path work = PrepareFolder(GetParam());
    ASSERT_TRUE(fs::exists(PGFX_AGSFX_PATH)) << PGFX_AGSFX_PATH << " is missing: build agsfx first";

    const RunResult recorded = Record(GetParam(), work);
    ASSERT_EQ(recorded.status, 0) << "agsfx failed:\n" << recorded.output;
    const RunResult replayed = Replay(GetParam(), work, "wine");
    ASSERT_EQ(replayed.status, 0) << "the replay under Wine failed:\n" << replayed.output;

    // Every script result that is not a handle must be the same on both sides.
    EXPECT_EQ(ReadFile(work / "wine" / "results.txt"), "") << "script results differ between Linux and Windows";

    const SceneResult result = CompareFrames(work, GetParam().turned, StretchOf(work));
    std::ostringstream summary;
    summary << scene << ": " << result.frames << " frames, largest difference " << result.largestDifference
            << " (tolerance " << kTolerance << "); " << result.leftOut << " pixels on turned edges left out, "
            << result.leftOutDiffering << " of them beyond the tolerance\n";
    std::ofstream(work / "summary.txt") << summary.str();
    std::printf("%s", summary.str().c_str());
    EXPECT_GT(result.frames, 0) << "no frames to compare";
    for (const std::string& failure : result.failures) ADD_FAILURE() << scene << " " << failure;
}

INSTANTIATE_TEST_SUITE_P(Scenes, WineReplay, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

// The 64-bit engines before 4.0 pass the device's low 32 bits: the DLL must
// take nothing from them and not crash, and draw through the virtual screen
// that their Direct3D 9 driver hands out at every drawing event, composited
// over the batch as OpenGL's is: the 64-bit agsfx.exe of 3.6 (which passes
// the low half, as such an engine does) must show the frames agsfx shows
// under OpenGL, composited through its own device.
TEST(WineTruncatedDevice, The64BitDllRefusesWhatIsLeftOfTheDeviceAndDrawsThroughTheVirtualScreen) {
    const Scene scene{"x64_truncated", "viewports", "tests/wine/scenes", true, 12, 1, Bits::x64, nullptr, nullptr, "3.6"};
    SKIP_OR_FAIL_WITHOUT_WINE(scene.bits);
    const fs::path work = PrepareFolder(scene);
    const std::string frames = std::to_string(scene.frames);
    const RunResult opengl = winecheck::Run({PGFX_AGSFX_PATH, "run", (work / "viewports.lua").string(), "--out",
                                             (work / "linux").string(), "--frames", frames, "--engine", "3.6",
                                             "--driver", "ogl", "--gl", "off"},
                                            work.string());
    ASSERT_EQ(opengl.status, 0) << "agsfx failed:\n" << opengl.output;
    const RunResult truncated =
        RunUnderWine({AgsfxExePath(scene.bits), "run", WindowsPath((work / "viewports.lua").string()), "--out",
                      WindowsPath((work / "wine").string()), "--frames", frames, "--engine", "3.6"},
                     work.string(), scene.bits);
    ASSERT_EQ(truncated.status, 0) << "the 64-bit agsfx.exe of a 3.6 run failed (a crash?):\n" << truncated.output;
    EXPECT_NE(truncated.output.find("virtual screen"), std::string::npos) << "no warning of the fallback:\n"
                                                                          << truncated.output;
    const SceneResult result = CompareFrames(work, scene.turned, 1);
    std::printf("x64_truncated: %d frames, largest difference %d\n", result.frames, result.largestDifference);
    EXPECT_EQ(result.frames, scene.frames);
    for (const std::string& failure : result.failures) ADD_FAILURE() << "x64_truncated " << failure;
}

// The engine draws its own sprites after each of the plug-in's drawing
// passes and puts back nothing in between, so the plug-in must leave the
// device as the engine needs it. The replay host draws sprites the engine's
// way after each pass (--probe: over a patch it clears, one opaque and one
// half translucent) and reads the patch back at once; each patch must come
// out exactly as in a replay in which the plug-in is given no drawing event
// at all, and must show the sprite.
class WineEngineDrawing : public ::testing::TestWithParam<Scene> {};

TEST_P(WineEngineDrawing, SpritesAfterEachPassComeOutAsWithoutThePlugin) {
    SKIP_OR_FAIL_WITHOUT_WINE(GetParam().bits);
    const fs::path work = PrepareFolder(GetParam());
    ASSERT_TRUE(fs::exists(PGFX_AGSFX_PATH)) << PGFX_AGSFX_PATH << " is missing: build agsfx first";
    const RunResult recorded = Record(GetParam(), work);
    ASSERT_EQ(recorded.status, 0) << "agsfx failed:\n" << recorded.output;
    const RunResult with = Replay(GetParam(), work, "with", {"--probe"});
    ASSERT_EQ(with.status, 0) << "the replay under Wine failed:\n" << with.output;
    const RunResult without = Replay(GetParam(), work, "without", {"--probe", "--without-plugin-drawing"});
    ASSERT_EQ(without.status, 0) << "the replay under Wine failed:\n" << without.output;

    int patches = 0;
    for (const auto& entry : fs::directory_iterator(work / "with")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("probe_", 0) != 0) continue;
        image::Image a, b;
        std::string error;
        ASSERT_TRUE(image::LoadImageFile(entry.path().string(), a, &error)) << error;
        ASSERT_TRUE(image::LoadImageFile((work / "without" / name).string(), b, &error)) << error;
        ++patches;
        ASSERT_EQ(a.argb.size(), b.argb.size()) << name;
        int differing = 0;
        for (size_t i = 0; i < a.argb.size(); ++i) differing += (a.argb[i] & 0xFFFFFF) != (b.argb[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0) << name << ": the engine's sprites after pass " << name.substr(11, 1)
                                << " differ from those drawn without the plug-in";
        EXPECT_NE(std::count(b.argb.begin(), b.argb.end(), 0xFFFF0000u), 0) << name << " shows no sprite";
    }
    // Three passes in each frame.
    EXPECT_EQ(patches, 3 * GetParam().frames) << "patches missing";
}

const Scene kEngineDrawingScenes[] = {
    {"engine_after", "engine_after", "tests/wine/scenes", true, 12},
    {"engine_after_backbuffer", "engine_after", "tests/wine/scenes", true, 12, 1, Bits::x86, "backbuffer", "640x480"},
    {"engine_after_native", "engine_after", "tests/wine/scenes", true, 12, 1, Bits::x86, "native", "800x480"},
    {"engine_after_screen", "engine_after", "tests/wine/scenes", true, 12, 1, Bits::x86, "screen", "640x540"},
};

INSTANTIATE_TEST_SUITE_P(Modes, WineEngineDrawing, ::testing::ValuesIn(kEngineDrawingScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

class WineIdentity : public ::testing::TestWithParam<Bits> {};

TEST_P(WineIdentity, EditorAndEngineSeeTheDllAsOnLinux) {
    const Bits bits = GetParam();
    SKIP_OR_FAIL_WITHOUT_WINE(bits);
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / (bits == Bits::x64 ? "identity_x64" : "identity");
    fs::remove_all(work);
    fs::create_directories(work);
    const RunResult run = RunUnderWine({AgsfxExePath(bits), "replay", "--identity", "--plugin",
                                        WindowsPath(WindowsDllPath(bits)), "--out", WindowsPath(work.string())},
                                       work.string(), bits);
    EXPECT_EQ(run.status, 0) << run.output;

    const std::string exports = ReadFile(work / "exports.txt");
    for (const char* name : {"AGS_PluginV2", "AGS_GetPluginName", "AGS_EditorStartup", "AGS_EditorShutdown",
                             "AGS_EditorProperties", "AGS_EditorSaveGame", "AGS_EditorLoadGame",
                             "AGS_EngineStartup", "AGS_EngineShutdown", "AGS_EngineOnEvent"}) {
        EXPECT_NE(exports.find(std::string(name) + " present\n"), std::string::npos) << name << "\n" << exports;
    }
    EXPECT_EQ(ReadFile(work / "name.txt"), "Pellborn's VELT Graphics Library.");
    EXPECT_EQ(ReadFile(work / "editor.txt"),
              "startup 0\nunregistered-same-text yes\nstartup-version-0 -1\npluginv2 1\n");

    // The header the DLL registers is the one the Linux plug-in gives agsfx.
    ASSERT_TRUE(fs::exists(PGFX_AGSFX_PATH)) << PGFX_AGSFX_PATH << " is missing: build agsfx first";
    const fs::path linuxHeader = work / "linux_header.txt";
    const RunResult header = winecheck::Run({"sh", "-c", std::string("'") + PGFX_AGSFX_PATH + "' header > '" +
                                                  linuxHeader.string() + "'"},
                                 work.string());
    ASSERT_EQ(header.status, 0) << header.output;
    const std::string expected = ReadFile(linuxHeader);
    const std::string actual = ReadFile(work / "header.txt");
    EXPECT_EQ(actual.size(), 6620u);
    EXPECT_TRUE(actual == expected) << "the DLL's header (" << actual.size() << " bytes) differs from agsfx header ("
                                    << expected.size() << " bytes)";
}

INSTANTIATE_TEST_SUITE_P(Builds, WineIdentity, ::testing::Values(Bits::x86, Bits::x64),
                         [](const ::testing::TestParamInfo<Bits>& info) {
                             return std::string(info.param == Bits::x64 ? "x64" : "x86");
                         });

// The replay's command line under Wine: what is wrong is said on stderr with
// the usage, and a bad command line exits with 2 before anything is loaded;
// a recording or DLL that cannot be had fails with 1 and names it. The
// default output folder is out/<recording name> in the current folder.
TEST(WineReplayCommand, SaysWhatIsWrongAndExitsAsAgsfxDoes) {
    SKIP_OR_FAIL_WITHOUT_WINE(Bits::x86);
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / "replay_command";
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / "empty.txt") << "PGFXREC 2\nbackbuffer 16 16\nend\n";
    std::ofstream(work / "cut.txt") << "PGFXREC 2\nbackbuffer 16 16\nstartup\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "replay needs the recording to play"},
        {{"a.txt", "b.txt"}, 2, "b.txt"},
        {{"a.txt", "--frobnicate"}, 2, "--frobnicate"},
        {{"a.txt", "--out"}, 2, "--out"},
        {{"a.txt", "--out", ""}, 2, "--out and --plugin need a path"},
        {{"--identity", "a.txt"}, 2, "--identity takes no recording"},
        {{"--identity", "--probe"}, 2, "belong to a replay"},
        {{"missing.txt"}, 1, "missing.txt: cannot be opened"},
        {{"cut.txt"}, 1, "cut.txt: line 3: the recording stops before its 'end' line"},
        {{"empty.txt", "--plugin", "nothere.dll"}, 1, "cannot open plug-in nothere.dll"},
        {{"--identity", "--plugin", "nothere.dll"}, 1, "cannot open plug-in nothere.dll"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {AgsfxExePath(Bits::x86), "replay"};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = RunUnderWine(command, work.string(), Bits::x86);
        EXPECT_EQ(run.status, c.status) << c.says << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("usage: agsfx replay") != std::string::npos, c.status == 2) << run.output;
    }

    const RunResult help = RunUnderWine({AgsfxExePath(Bits::x86), "replay", "--help"}, work.string(), Bits::x86);
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_EQ(help.output.rfind("usage: agsfx replay RECORDING", 0), 0u) << help.output;

    const RunResult empty = RunUnderWine({AgsfxExePath(Bits::x86), "replay", "empty.txt"}, work.string(), Bits::x86);
    EXPECT_EQ(empty.status, 0) << empty.output;
    EXPECT_EQ(ReadFile(work / "out" / "empty" / "results.txt"), "");
}

// A 32-bit process cannot hold a 16384 x 16384 frame several times over (it
// crashed reading one back): the 32-bit agsfx.exe refuses a frame above 2^24
// pixels, in run and in replay, before it makes anything for it, and plays
// one of 4096 x 4096.
TEST(WineFrameLimit, The32BitAgsfxExeRefusesAFrameItCannotHold) {
    SKIP_OR_FAIL_WITHOUT_WINE(Bits::x86);
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / "frame_limit";
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / "scene.lua") << "scene = { frames = 1 }\nfunction game_start() VELT_GRAPHICS_Initialise(320, 200) end\n";
    for (const char* size : {"16384x16384", "4097x4096"}) {
        const RunResult run = RunUnderWine({AgsfxExePath(Bits::x86), "run", "scene.lua", "--size", size, "--out", "big"},
                                           work.string(), Bits::x86);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(std::string("agsfx: the ") + size + " back buffer has"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("more than this 32-bit agsfx can hold in memory (16777216"), std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(work / "big" / "frame_0000.png"));
    }
    std::ofstream(work / "huge.txt") << "PGFXREC 2\nbackbuffer 16384 16384\nstartup\nframe 0 0 0 0\ncapture 0\nend\n";
    const RunResult replay = RunUnderWine({AgsfxExePath(Bits::x86), "replay", "huge.txt"}, work.string(), Bits::x86);
    EXPECT_EQ(replay.status, 2) << replay.output;
    EXPECT_NE(replay.output.find("agsfx: huge.txt: the 16384x16384 back buffer has 268435456 pixels"), std::string::npos)
        << replay.output;
    EXPECT_FALSE(fs::exists(work / "out" / "huge" / "results.txt"));

    const RunResult largest = RunUnderWine(
        {AgsfxExePath(Bits::x86), "run", "scene.lua", "--size", "4096x4096", "--out", "largest", "--record", "largest.txt"},
        work.string(), Bits::x86);
    ASSERT_EQ(largest.status, 0) << largest.output;
    const RunResult again = RunUnderWine({AgsfxExePath(Bits::x86), "replay", "largest.txt"}, work.string(), Bits::x86);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(fs::exists(work / "out" / "largest" / "frame_0000.png"));
}

}  // namespace
}  // namespace pgfx::winecheck
