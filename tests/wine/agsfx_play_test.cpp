// agsfx.exe play under Wine, on the display the Wine tests share: the window
// shows the very frame a headless agsfx.exe run writes (at zoom 2 and 1),
// and saving the scene or its texture starts it again, a broken save waiting
// for a fixed one; Escape ends it with 0, Ctrl-C with 1. With run --watch:
// agsfx.exe starts each start of the scene in a process of its own, says
// over saves what agsfx says on Linux, and neither keeps the processes of
// old starts nor grows.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/child_process.h"
#include "common/process_memory.h"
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

// agsfx.exe under Wine, in `folder`, with `extra` (NAME=VALUE) in its environment too.
ChildProcess StartExe(const Build& build, const std::vector<std::string>& arguments, const fs::path& folder,
                      const std::vector<std::string>& extra = {}) {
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
    environment.insert(environment.end(), extra.begin(), extra.end());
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
           std::vector<std::string> options, const std::vector<std::string>& environment = {})
        : PlayWindow(
              display,
              [&] {
                  options.insert(options.begin(), {"play", scene});
                  return StartExe(build, options, folder, environment);
              },
              "agsfx play " + scene, 90) {}
    // The window comes to show `expected` at its top-left corner (a present
    // may trail the title). Windows makes a window with a caption no
    // narrower than the caption needs; the rest of a small scene's window is
    // black.
    bool Displays(const Image& expected) const {
        return Eventually([&] { return Matches(TopLeft(Grab(), expected.width, expected.height), expected); }, 30);
    }
    // Escape, pressed again every few seconds until agsfx.exe has ended (at
    // most `seconds`): its exit status. In a loaded full run, with many Wine
    // processes on the one desktop, an Escape that xdotool sent once never
    // reached the window; a second one changes nothing in play.
    std::optional<int> EndWithEscape(double seconds) {
        std::optional<int> status;
        Eventually(
            [&] {
                Key("Escape");
                return (status = process().Wait(3)).has_value();
            },
            seconds);
        return status;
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

    std::optional<int> status = play.EndWithEscape(60);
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
    std::optional<int> status = play.EndWithEscape(30);
    ASSERT_TRUE(status) << "Esc did not end agsfx.exe play";
    EXPECT_EQ(*status, 0) << play.process().Err();
}

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The sprite scene, saying which save it is in its last frame: once it has
// said so, the start before is over and this one has played to its end.
std::string VersionScene(int version) {
    return SpriteScene(20) + "local draw = repeatedly_execute\n"
                             "function repeatedly_execute()\n"
                             "  draw()\n"
                             "  if host.frame == 2 then print('version " + std::to_string(version) + "') end\n"
                             "end\n";
}

// A variable only this test's agsfx.exe and the processes it starts have.
std::string TagOf(const ScratchFolder& scratch) { return "PGFX_WINE_TEST_TAG=" + fs::path(scratch.path()).string(); }

// The sizes of agsfx.exe and its processes over thirty saves: after the
// last, all of them together hold less than 1 MB more than after the fifth
// (a start that kept its copy of the plug-in grew them by some 70 MB), and
// after each save only `processes` are left, those of the start that runs.
struct SaveMemory {
    ProcessesMemory settled, last;
    void Note(int save, const ProcessesMemory& now) {
        if (save == 5) settled = now;
        last = now;
    }
    bool Flat() const { return last.residentKb - settled.residentKb < 1024; }
};
constexpr int kSaves = 30;

TEST(AgsfxExeReloads, ThirtySavesOfRunWatchLeaveNoProcessOfAnOldRunAndNothingGrows) {
    const Build exe = Windows32();
    PLAYABLE_OR_SKIP(exe);
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = scratch.path();
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    WriteFile(folder / "scene.lua", VersionScene(0));
    const std::string tag = TagOf(scratch);
    ChildProcess agsfx = StartExe(exe, {"run", "scene.lua", "--watch", "--out", "frames", "--quiet"}, folder, {tag});
    auto waits = [&](int n) {
        return Eventually([&] { return Count(agsfx.Err(), "agsfx: waiting") == static_cast<size_t>(n); }, 60);
    };
    ASSERT_TRUE(waits(1)) << agsfx.Err();
    SaveMemory memory;
    for (int save = 1; save <= kSaves; ++save) {
        WriteFile(folder / "scene.lua", VersionScene(save));
        ASSERT_TRUE(waits(save + 1)) << agsfx.Err();
        const ProcessesMemory now = MemoryOfTagged(tag, "agsfx.exe");
        // The run's process has ended before agsfx.exe waits.
        EXPECT_EQ(now.processes, 1) << "save " << save;
        memory.Note(save, now);
    }
    EXPECT_TRUE(memory.Flat()) << memory.settled.residentKb << " kB after 5 saves, " << memory.last.residentKb
                               << " kB after " << kSaves;
    EXPECT_EQ(Count(agsfx.Out(), "version "), static_cast<size_t>(kSaves + 1)) << agsfx.Out();
    agsfx.Signal(SIGINT);
    std::optional<int> status = agsfx.Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << agsfx.Err();
}

TEST(AgsfxExeReloads, ThirtySavesOfPlayLeaveOnlyTheScenesProcessAndNothingGrows) {
    const Build exe = Windows32();
    PLAYABLE_OR_SKIP(exe);
    const XDisplay display(SharedDisplay());
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = fs::path(scratch.path()) / "scene";
    fs::create_directories(folder);
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    WriteFile(folder / "scene.lua", VersionScene(0));
    const std::string tag = TagOf(scratch);
    Player play(exe, display, folder, "scene.lua", {}, {tag});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
    SaveMemory memory;
    for (int save = 1; save <= kSaves; ++save) {
        // Measured once the new start has played to its end.
        const std::string version = "version " + std::to_string(save) + "\n";
        WriteFile(folder / "scene.lua", VersionScene(save));
        ASSERT_TRUE(Eventually([&] { return play.process().Out().find(version) != std::string::npos; }, 60))
            << play.process().Err();
        ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
        const ProcessesMemory now = MemoryOfTagged(tag, "agsfx.exe");
        // The window's and the scene's: the one before it has ended.
        EXPECT_EQ(now.processes, 2) << "save " << save;
        memory.Note(save, now);
    }
    EXPECT_TRUE(memory.Flat()) << memory.settled.residentKb << " kB after 5 saves, " << memory.last.residentKb
                               << " kB after " << kSaves;
    std::optional<int> status = play.EndWithEscape(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << play.process().Err();
}

// What a run --watch printed, and how it ended.
struct Watched {
    std::string out, err;
    std::optional<int> status;
};

// Prints its version as it starts and the width of the texture it loads.
std::string WatchScene(int version) {
    return "scene = { size = {32, 24}, frames = 3 }\n"
           "function game_start()\n"
           "  VELT_GRAPHICS_Initialise(32, 24)\n"
           "  print('version " + std::to_string(version) + "')\n"
           "end\n"
           "function repeatedly_execute()\n"
           "  if host.frame == 1 then print('width', VELT_TEXTURE_GetWidth(VELT_TEXTURE_Load('tex.tga'))) end\n"
           "end\n";
}

// Saves, a texture saved with another size, a broken save, a save that stops
// an endless loop, and Ctrl-C inside one, each once the run before has
// shown it took the last; the folder's name made <work> in the messages.
Watched WatchThroughSaves(const fs::path& folder, const std::function<ChildProcess()>& start,
                          const std::string& folderAsNamed) {
    CopyBuiltInTextures(folder);
    EXPECT_TRUE(WriteTga(folder / "tex.tga", 4, 2, std::vector<std::uint32_t>(8, 0xFFFF0000u)));
    const std::string looping = "scene = { size = {32, 24}, frames = 3 }\n"
                                "function game_start() VELT_GRAPHICS_Initialise(32, 24) end\n"
                                "function repeatedly_execute()\n"
                                "  if host.frame == 1 then print('looping') while true do end end\n"
                                "end\n";
    WriteFile(folder / "scene.lua", WatchScene(1));
    ChildProcess agsfx = start();
    auto waits = [&](size_t n) { return Eventually([&] { return Count(agsfx.Err(), "agsfx: waiting") == n; }, 60); };
    auto loops = [&](size_t n) { return Eventually([&] { return Count(agsfx.Out(), "looping") == n; }, 60); };
    EXPECT_TRUE(waits(1)) << agsfx.Err();
    WriteFile(folder / "scene.lua", WatchScene(2));
    EXPECT_TRUE(waits(2)) << agsfx.Err();
    EXPECT_TRUE(WriteTga(folder / "tex.tga", 8, 2, std::vector<std::uint32_t>(16, 0xFFFF0000u)));
    EXPECT_TRUE(waits(3)) << agsfx.Err();
    WriteFile(folder / "scene.lua", "x = = 1\n");
    EXPECT_TRUE(waits(4)) << agsfx.Err();
    WriteFile(folder / "scene.lua", looping);
    EXPECT_TRUE(loops(1)) << agsfx.Err();
    WriteFile(folder / "scene.lua", WatchScene(3));
    EXPECT_TRUE(waits(5)) << agsfx.Err();
    WriteFile(folder / "scene.lua", looping);
    EXPECT_TRUE(loops(2)) << agsfx.Err();
    agsfx.Signal(SIGINT);
    Watched watched;
    watched.status = agsfx.Wait(60);
    watched.out = agsfx.Out();
    watched.err = agsfx.Err();
    for (size_t at = watched.err.find(folderAsNamed); at != std::string::npos; at = watched.err.find(folderAsNamed, at))
        watched.err.replace(at, folderAsNamed.size(), "<work>");
    std::replace(watched.err.begin(), watched.err.end(), '\\', '/');
    return watched;
}

TEST(AgsfxExeReloads, RunWatchSaysWhatAgsfxSaysOnLinuxOverSavesAnErrorAnEndlessLoopAndCtrlC) {
    const Build exe = Windows32();
    PLAYABLE_OR_SKIP(exe);
    ASSERT_TRUE(fs::exists(PGFX_AGSFX_PATH)) << PGFX_AGSFX_PATH << " is missing: build agsfx first";
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path linuxFolder = fs::path(scratch.path()) / "linux", windowsFolder = fs::path(scratch.path()) / "windows";
    fs::create_directories(linuxFolder);
    fs::create_directories(windowsFolder);
    const std::vector<std::string> command = {"run", "scene.lua", "--watch", "--out", "frames", "--quiet"};
    // Wine names the folder as Windows would, on its drive for the whole file system.
    std::string windowsName = "Z:" + windowsFolder.string();
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    const Watched onLinux =
        WatchThroughSaves(linuxFolder, [&] { return StartAgsfx(command, linuxFolder); }, linuxFolder.string());
    const Watched onWindows =
        WatchThroughSaves(windowsFolder, [&] { return StartExe(exe, command, windowsFolder); }, windowsName);
    EXPECT_EQ(onLinux.out,
              "version 1\nwidth\t4\nversion 2\nwidth\t4\nversion 2\nwidth\t8\nlooping\nversion 3\nwidth\t8\nlooping\n");
    EXPECT_NE(onLinux.err.find("agsfx: scene.lua:4: stopped: a file it read was saved\n"), std::string::npos)
        << onLinux.err;
    EXPECT_EQ(onLinux.status, 1);
    EXPECT_EQ(onWindows.out, onLinux.out);
    EXPECT_EQ(onWindows.err, onLinux.err);
    EXPECT_EQ(onWindows.status, onLinux.status);
}

}  // namespace
