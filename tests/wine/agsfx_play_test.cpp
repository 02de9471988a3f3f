// agsfx.exe play under Wine, on the display the Wine tests share: the window
// shows the very frame a headless agsfx.exe run writes (at zoom 2 and 1),
// and saving the scene or its texture starts it again, a broken save waiting
// for a fixed one; Escape ends it with 0, Ctrl-C with 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/child_process.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"
#include "image/image.h"
#include "play/reload_scene.h"
#include "play/play_window_driver.h"
#include "play/x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;
using pgfx::image::Image;

// The frames may differ by this much in a channel: the Wine comparison's tolerance.
constexpr int kTolerance = 5;

struct Build {
    const char* name;
    std::string folder;  // holding agsfx.exe and ags_Pellborn_GFX.dll
    std::string wine;    // the loader
    std::string prefix;
    bool x64;
};

Build Windows32() { return {"x86", PGFX_WINDOWS_BUILD_DIR, PGFX_WINE_PROGRAM, PGFX_BINARY_DIR "/wine/prefix", false}; }
Build Windows64() {
    return {"x64", PGFX_WINDOWS64_BUILD_DIR, PGFX_WINE64_PROGRAM, PGFX_BINARY_DIR "/wine/prefix64", true};
}

// The shared display's name (":N"), from the fixture that started it.
std::string SharedDisplay() {
    std::ifstream file(PGFX_BINARY_DIR "/wine/display");
    std::string number;
    return file >> number ? ":" + number : "";
}

// Why agsfx.exe cannot be played here (empty when it can).
std::string WhyNot(const Build& build) {
    if (build.folder.empty()) return std::string("no ") + build.name + " Windows build given to the Linux build";
    if (!fs::exists(build.folder + "/agsfx.exe")) return build.folder + "/agsfx.exe is missing";
    if (!fs::exists(build.folder + "/ags_Pellborn_GFX.dll")) return build.folder + "/ags_Pellborn_GFX.dll is missing";
    if (build.wine.empty()) return std::string("no Wine loader for ") + build.name;
    if (SharedDisplay().empty()) return "no X display for Wine (Xvfb did not start)";
    if (!fs::exists(build.prefix + "/system.reg")) return "no Wine prefix at " + build.prefix;
    return "";
}

bool WineRequired() {
    const char* value = std::getenv("PGFX_REQUIRE_WINE");
    return value && std::string(value) == "1";
}

// agsfx.exe under Wine, in `folder`.
ChildProcess StartExe(const Build& build, const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> words = {build.folder + "/agsfx.exe"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"WINEPREFIX=" + build.prefix, "WINEDEBUG=-all",
                                            "WINEDLLOVERRIDES=mscoree=;mshtml=", "DISPLAY=" + SharedDisplay(),
                                            // Mesa's software rasteriser: one thread keeps parallel tests apart.
                                            "LP_NUM_THREADS=1"};
    if (build.x64) {
        environment.push_back("WINELOADER=" + build.wine);
        environment.push_back("WINEARCH=win64");
    }
    return ChildProcess(build.wine, words, folder, environment);
}

// The last of `frames` frames of `scene` as a headless agsfx.exe run writes it, opaque.
Image Headless(const Build& build, const fs::path& folder, const std::string& scene, int frames,
               const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {"run", scene, "--out", "headless", "--frames", std::to_string(frames)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ChildProcess run = StartExe(build, arguments, folder);
    std::optional<int> status = run.Wait(120);
    EXPECT_EQ(status, 0) << run.Err();
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", frames - 1);
    Image frame;
    EXPECT_TRUE(pgfx::image::LoadImageFile((folder / "headless" / name).string(), frame)) << run.Err();
    for (std::uint32_t& p : frame.argb) p |= 0xFF000000u;
    fs::remove_all(folder / "headless");
    return frame;
}

Image Zoomed(const Image& image, int zoom) {
    Image out;
    out.width = image.width * zoom;
    out.height = image.height * zoom;
    out.argb.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.argb[static_cast<size_t>(y) * out.width + x] =
                image.argb[static_cast<size_t>(y / zoom) * image.width + x / zoom];
    return out;
}

// Within the tolerance in every channel of every pixel, and of one size.
bool Matches(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.argb.size() != b.argb.size() || a.argb.empty()) return false;
    for (size_t i = 0; i < a.argb.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            int difference = static_cast<int>((a.argb[i] >> shift) & 0xFF) - static_cast<int>((b.argb[i] >> shift) & 0xFF);
            if (std::abs(difference) > kTolerance) return false;
        }
    return true;
}

Image TopLeft(const Image& image, int width, int height) {
    if (image.width < width || image.height < height) return {};
    Image corner;
    corner.width = width;
    corner.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) corner.argb.push_back(image.argb[static_cast<size_t>(y) * image.width + x]);
    return corner;
}

// agsfx.exe play SCENE on the shared display, with its window found by the
// scene's name, which no other test's window has.
class Player : public PlayWindow {
public:
    Player(const Build& build, const XDisplay& display, const fs::path& folder, const std::string& scene,
           std::vector<std::string> options)
        : PlayWindow(
              display,
              [&] {
                  options.insert(options.begin(), {"play", scene});
                  return StartExe(build, options, folder);
              },
              "agsfx play " + scene, 90) {}
    // The window comes to show `expected` at its top-left corner (a present
    // may trail the title). Windows makes a window with a caption no
    // narrower than the caption needs; the rest of a small scene's window is
    // black.
    bool Displays(const Image& expected) const {
        return Eventually([&] { return Matches(TopLeft(Grab(), expected.width, expected.height), expected); }, 30);
    }
};

// Skips (or, when Wine is required, fails) the test where `build` cannot be played.
#define PLAYABLE_OR_SKIP(build)                                                                  \
    do {                                                                                         \
        const std::string why = WhyNot(build);                                                   \
        if (!why.empty()) {                                                                      \
            if (WineRequired()) FAIL() << "PGFX_REQUIRE_WINE=1, but " << why;                    \
            GTEST_SKIP() << "agsfx.exe play under Wine is not checked: " << why;                 \
        }                                                                                        \
    } while (0)

class AgsfxExePlay : public ::testing::TestWithParam<bool> {
protected:
    Build build() const { return GetParam() ? Windows64() : Windows32(); }
};

TEST_P(AgsfxExePlay, TheWindowShowsTheHeadlessFrameAtZoom2And1) {
    const Build exe = build();
    PLAYABLE_OR_SKIP(exe);
    const XDisplay display(SharedDisplay());
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = scratch.path();
    fs::copy(fs::path(PGFX_SOURCE_DIR) / "examples", folder, fs::copy_options::recursive);
    const std::string scene = std::string("campfire_") + exe.name + ".lua";
    fs::copy_file(folder / "campfire.lua", folder / scene);
    const Image last = Headless(exe, folder, scene, 40, {"--size", "160x120"});
    ASSERT_EQ(last.width, 160);

    Player play(exe, display, folder, scene, {"--size", "160x120", "--frames", "40", "--zoom", "2"});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.Shows(39, {"| end"})) << play.Title();
    EXPECT_TRUE(play.Displays(Zoomed(last, 2))) << play.Title();
    play.Key("minus");
    ASSERT_TRUE(play.TitleHas("zoom 1")) << play.Title();
    EXPECT_TRUE(play.Displays(last));

    play.Key("Escape");
    std::optional<int> status = play.process().Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << play.process().Err();
    EXPECT_NE(play.process().Err().find("agsfx: played 40 frames"), std::string::npos) << play.process().Err();
}

INSTANTIATE_TEST_SUITE_P(Builds, AgsfxExePlay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "x64" : "x86"; });

TEST(AgsfxExePlayReload, SavingTheSceneOrItsTextureStartsItAgainAndABrokenSaveWaitsForAFix) {
    const Build exe = Windows32();
    PLAYABLE_OR_SKIP(exe);
    const XDisplay display(SharedDisplay());
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = fs::path(scratch.path()) / "scene", reference = fs::path(scratch.path()) / "reference";
    fs::create_directories(folder);
    fs::create_directories(reference);
    CopyBuiltInTextures(folder);
    CopyBuiltInTextures(reference);
    // What a headless run shows last for a scene and texture.
    auto expected = [&](int width, std::uint32_t colour) {
        WriteFile(reference / "scene.lua", SpriteScene(width));
        EXPECT_TRUE(WriteTexture(reference / "tex.tga", colour));
        return Headless(exe, reference, "scene.lua", 3);
    };
    const Image first = expected(20, 0xFFFF0000u), wider = expected(50, 0xFFFF0000u), green = expected(50, 0xFF00FF00u);
    ASSERT_FALSE(Matches(first, wider));
    ASSERT_FALSE(Matches(wider, green));

    WriteFile(folder / "scene.lua", SpriteScene(20));
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    // An image the scene never reads, as another agsfx run's frames are.
    ASSERT_TRUE(WriteTexture(folder / "unrelated.tga", 0xFF0000FFu));
    Player play(exe, display, folder, "scene.lua", {});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
    EXPECT_TRUE(play.Displays(first));

    // Written by another program: only what the run read counts.
    ASSERT_TRUE(WriteTexture(folder / "unrelated.tga", 0xFF00FFFFu));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(play.process().Err().find("changed; starting the scene again"), std::string::npos)
        << play.process().Err();

    WriteFile(folder / "scene.lua", SpriteScene(50));
    EXPECT_TRUE(play.Displays(wider)) << play.Title();
    EXPECT_TRUE(Eventually([&] { return play.process().Err().find("scene.lua changed; starting the scene again") !=
                                        std::string::npos; }))
        << play.process().Err();
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFF00FF00u));
    EXPECT_TRUE(play.Displays(green)) << play.Title();

    WriteFile(folder / "scene.lua", "x = = 1\n");
    ASSERT_TRUE(play.TitleHas("error: scene.lua:1: unexpected symbol near '=' | waiting for a save")) << play.Title();
    EXPECT_FALSE(play.process().Wait(0)) << "agsfx.exe ended";
    WriteFile(folder / "scene.lua", SpriteScene(50));
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
    EXPECT_TRUE(play.Displays(green));

    // Ctrl-C: Wine hands SIGINT to the console's control handler.
    play.process().Signal(SIGINT);
    std::optional<int> status = play.process().Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(play.process().Err().find("agsfx: interrupted after frame 2"), std::string::npos)
        << play.process().Err();
}

// agsfx.exe play with a scene caught in an endless loop: the window still
// answers, a saved fix starts the scene again, and Esc quits at once.
TEST(AgsfxExePlayReload, AnEndlessLoopLeavesTheWindowAnsweringAndASavedFixOrEscEndsIt) {
    const Build exe = Windows32();
    PLAYABLE_OR_SKIP(exe);
    const XDisplay display(SharedDisplay());
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = scratch.path();
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    WriteFile(folder / "looping.lua", LoopingScene());
    Player play(exe, display, folder, "looping.lua", {});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.TitleHas("frame 5: the scene's Lua code has run for")) << play.Title();

    WriteFile(folder / "looping.lua", SpriteScene(20));
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();

    WriteFile(folder / "looping.lua", LoopingScene());
    ASSERT_TRUE(play.TitleHas("frame 5: the scene's Lua code has run for")) << play.Title();
    play.Key("Escape");
    std::optional<int> status = play.process().Wait(30);
    ASSERT_TRUE(status) << "Esc did not end agsfx.exe play";
    EXPECT_EQ(*status, 0) << play.process().Err();
}

}  // namespace
