// agsfx play on a private virtual display: the window shows exactly the
// frames a headless run writes, at zoom 1 and 2; its keys pause, step,
// restart, zoom and save; saving the scene or its texture starts it again,
// and a broken save shows its error until a fixed one plays.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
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

// Enlarges without blending: integer division sends each zoom by zoom block of output pixels back
// to one source pixel. At zoom 2, output pixel (5, 3) reads source pixel (2, 1), so the result can
// be compared bit for bit with a grabbed window.
Image Zoomed(const Image& image, int zoom) {
    Image out;
    out.width = image.width * zoom;
    out.height = image.height * zoom;
    out.argb.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.argb[static_cast<size_t>(y) * out.width + x] = image.argb[static_cast<size_t>(y / zoom) * image.width + x / zoom];
    return out;
}

// Exact equality, with no tolerance and with alpha included. The sizes are compared as well
// because 2 x 8 and 4 x 4 images can hold the same pixel list.
bool Same(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height && a.argb == b.argb; }

// Frames 0 to frames-1 of `scene` (in `folder`) as a headless run writes them, opaque.
std::vector<Image> Headless(const fs::path& folder, const std::string& scene, int frames,
                            const std::vector<std::string>& options = {}) {
    const fs::path out = folder / "headless";
    // Frames left by an earlier run must go first, or a run that stops early could appear to have
    // written them.
    fs::remove_all(out);
    std::vector<std::string> arguments = {"run", scene, "--out", out.string(), "--frames", std::to_string(frames)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Outcome run = RunAgsfx(arguments, folder);
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failed run the list comes back short, so callers check its size before indexing it.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Image> images;
    for (int k = 0; k < frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", k);
        Image frame;
        // Stopping at the first frame that does not load, rather than skipping it, keeps images[k]
        // equal to frame k.
        if (!pgfx::image::LoadImageFile((out / name).string(), frame)) break;
        // Sets alpha to 255 and leaves the colour alone, for example 0x80402010 becomes
        // 0xFF402010. Same compares alpha too, so a translucent frame would otherwise differ from
        // an opaque one of the same colour.
        for (std::uint32_t& p : frame.argb) p |= 0xFF000000u;
        images.push_back(std::move(frame));
    }
    fs::remove_all(out);
    return images;
}

// agsfx play in `folder` on the display, with its window found.
class Player : public PlayWindow {
public:
    // The base class calls the lambda while it is being constructed, so capturing the arguments by
    // reference is enough. It keeps only a reference to the display, which therefore has to
    // outlive the player. If no window turns up within 60 seconds, window() stays empty and the
    // tests check for that.
    Player(const XDisplay& display, const fs::path& folder, const std::vector<std::string>& arguments)
        : PlayWindow(
              display,
              [&] { return StartAgsfx(arguments, folder, {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"}); },
              "agsfx play", 60) {}
    // The window comes to show `expected` (a repaint may trail the title).
    bool Displays(const Image& expected) const {
        // Grabs afresh on each try, for up to 30 seconds, so a picture that is still the old one
        // is not yet a failure.
        return Eventually([&] { return Same(Grab(), expected); }, 30);
    }
};

// Works on a copy so that headless output and saved pictures land in the scratch folder and not
// among the sources.
fs::path CopyOfExamples(const ScratchFolder& folder) {
    fs::copy(fs::path(PGFX_SOURCE_DIR) / "examples", folder.path(), fs::copy_options::recursive);
    return folder.path();
}

TEST(AgsfxPlay, TheWindowShowsTheHeadlessFramesAtZoom1And2) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = CopyOfExamples(scratch);
    const std::vector<Image> frames = Headless(folder, "campfire.lua", 31, {"--size", "160x120"});
    ASSERT_EQ(frames.size(), 31u);

    Player play(display, folder, {"play", "campfire.lua", "--size", "160x120", "--frames", "31", "--zoom", "2"});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    // With 31 frames the last is number 30. Waiting for the end mark means the picture stands
    // still while it is grabbed.
    ASSERT_TRUE(play.Shows(30, {"| end", "zoom 2"})) << play.Title();
    EXPECT_TRUE(play.Displays(Zoomed(frames[30], 2)));
    // Playback is over, so only the zoom may change what is shown: frame 30 at 160 x 120, then at
    // 320 x 240 again.
    play.Key("minus");
    ASSERT_TRUE(play.TitleHas("zoom 1")) << play.Title();
    EXPECT_TRUE(play.Displays(frames[30]));
    play.Key("plus");
    ASSERT_TRUE(play.TitleHas("zoom 2")) << play.Title();
    EXPECT_TRUE(play.Displays(Zoomed(frames[30], 2)));
    // The title carries the plug-in's own counts.
    EXPECT_TRUE(std::regex_search(play.Title(), std::regex(" [0-9]+ particles \\| [0-9]+ quads "))) << play.Title();

    play.Key("Escape");
    std::optional<int> status = play.process().Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << play.process().Err();
    // The count includes frame 0, hence 31 although the title stopped at 30.
    EXPECT_NE(play.process().Err().find("agsfx: played 31 frames"), std::string::npos) << play.process().Err();
}

TEST(AgsfxPlay, KeysPauseStepRestartAndSave) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = CopyOfExamples(scratch);

    Player play(display, folder, {"play", "campfire.lua", "--size", "96x72", "--fps", "20", "--frames", "100000"});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.TitleHas(" frame ")) << play.Title();
    play.Key("space");
    ASSERT_TRUE(play.TitleHas("| paused")) << play.Title();
    const int paused = FrameIn(play.Title());
    ASSERT_GE(paused, 0);
    // Where the pause lands depends on how busy the machine is: the frames
    // to compare with are played headless once it is known.
    const int headless = std::max(paused + 2, 4);
    const std::vector<Image> frames = Headless(folder, "campfire.lua", headless, {"--size", "96x72", "--fps", "20"});
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(headless));
    EXPECT_TRUE(play.Displays(frames[paused]));

    play.Key("Right");
    ASSERT_TRUE(play.Shows(paused + 1, {"| paused"})) << play.Title();
    EXPECT_TRUE(play.Displays(frames[paused + 1]));

    // Restart: frame 0 of a fresh start, still paused; then three steps on.
    play.Key("r");
    ASSERT_TRUE(play.Shows(0, {"| paused"})) << play.Title();
    EXPECT_TRUE(play.Displays(frames[0]));
    for (int step = 1; step <= 3; ++step) {
        play.Key("Right");
        ASSERT_TRUE(play.Shows(step, {"| paused"})) << play.Title();
    }
    EXPECT_TRUE(play.Displays(frames[3]));

    play.Key("s");
    const fs::path saved = folder / "campfire_frame_0003.png";
    ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << play.process().Err();
    ASSERT_TRUE(play.TitleHas("saved campfire_frame_0003.png")) << play.Title();
    Image picture;
    ASSERT_TRUE(pgfx::image::LoadImageFile(saved.string(), picture));
    EXPECT_TRUE(Same(picture, frames[3]));

    // Space again plays on from where it stopped.
    play.Key("space");
    ASSERT_TRUE(Eventually([&] { return FrameIn(play.Title()) > 3 && play.Title().find("paused") == std::string::npos; }))
        << play.Title();

    play.Key("Escape");
    std::optional<int> status = play.process().Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << play.process().Err();
}

TEST(AgsfxPlay, SavingTheSceneOrItsTextureStartsItAgainAndABrokenSaveWaitsForAFix) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const ScratchFolder scratch = ScratchFolderForTest();
    // The reference runs get a folder of their own, because rewriting the scene or texture in the
    // played folder would start the window's scene again.
    const fs::path folder = fs::path(scratch.path()) / "scene", reference = fs::path(scratch.path()) / "reference";
    fs::create_directories(folder);
    fs::create_directories(reference);
    CopyBuiltInTextures(folder);
    CopyBuiltInTextures(reference);
    // What a headless run shows last for a scene and texture.
    auto expected = [&](int width, std::uint32_t colour) {
        WriteFile(reference / "scene.lua", SpriteScene(width));
        EXPECT_TRUE(WriteTexture(reference / "tex.tga", colour));
        std::vector<Image> frames = Headless(reference, "scene.lua", 3);
        return frames.size() == 3 ? frames[2] : Image{};
    };
    const Image first = expected(20, 0xFFFF0000u), wider = expected(50, 0xFFFF0000u), green = expected(50, 0xFF00FF00u);
    // The pictures must differ, or the checks below could pass on the old picture without any
    // restart.
    ASSERT_FALSE(Same(first, wider));
    ASSERT_FALSE(Same(wider, green));

    WriteFile(folder / "scene.lua", SpriteScene(20));
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    Player play(display, folder, {"play", "scene.lua"});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
    EXPECT_TRUE(play.Displays(first));

    WriteFile(folder / "scene.lua", SpriteScene(50));
    // The title reads frame 2 and end both before and after the restart, so the picture is what
    // shows that the new scene has played.
    EXPECT_TRUE(play.Displays(wider)) << play.Title();
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFF00FF00u));
    EXPECT_TRUE(play.Displays(green)) << play.Title();

    WriteFile(folder / "scene.lua", "x = = 1\n");
    ASSERT_TRUE(play.TitleHas("error: scene.lua:1: unexpected symbol near '=' | waiting for a save")) << play.Title();
    EXPECT_NE(play.process().Err().find("agsfx: scene.lua:1: unexpected symbol near '='\n"), std::string::npos);
    // A wait of zero seconds returns no status while the process is still running.
    EXPECT_FALSE(play.process().Wait(0)) << "agsfx ended";

    WriteFile(folder / "scene.lua", SpriteScene(20));
    // Here the title is a usable signal, since it showed the error until now.
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
    // The texture is green now; the first scene again draws it 20 wide.
    EXPECT_TRUE(play.Displays(expected(20, 0xFF00FF00u)));

    play.process().Signal(SIGTERM);
    std::optional<int> status = play.process().Wait(60);
    ASSERT_TRUE(status);
    // Ending by signal gives exit status 1, where Escape gives 0.
    EXPECT_EQ(*status, 1);
    EXPECT_NE(play.process().Err().find("agsfx: interrupted after frame 2\n"), std::string::npos)
        << play.process().Err();
}

// The virtual display is 2048x1536: zoom 4 of a 640x480 scene would not fit,
// nor would + from the zoom 3 it gets instead.
TEST(AgsfxPlay, AZoomLargerThanTheScreenIsBroughtDownToOneThatFits) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = CopyOfExamples(scratch);
    Player play(display, folder, {"play", "campfire.lua", "--size", "640x480", "--frames", "3", "--zoom", "4"});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.Shows(2, {"| end", "zoom 3", "zoom 4 is larger than the screen"})) << play.Title();
    EXPECT_NE(play.process().Err().find("agsfx: zoom 4 makes a window of 2560x1920, more than the screen's 2048x1536: "
                                        "zoom 3\n"),
              std::string::npos)
        << play.process().Err();
    EXPECT_EQ(play.Grab().width, 1920);
    play.Key("plus");
    ASSERT_TRUE(play.TitleHas("zoom 4 is larger than the screen")) << play.Title();
    EXPECT_EQ(play.Grab().width, 1920);
    play.Key("Escape");
    std::optional<int> status = play.process().Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << play.process().Err();
}

// A scene caught in an endless loop in frame 5: the window still answers
// (its title says what is going on, S saves the frame shown), a saved fix
// starts it again, and Esc quits at once.
TEST(AgsfxPlay, AnEndlessLoopLeavesTheWindowAnsweringAndASavedFixOrEscEndsIt) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = scratch.path();
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    WriteFile(folder / "scene.lua", LoopingScene());
    Player play(display, folder, {"play", "scene.lua"});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.TitleHas("frame 5: the scene's Lua code has run for")) << play.Title();
    ASSERT_TRUE(play.TitleHas("without coming back | Esc quits, R or a save starts it again")) << play.Title();

    play.Key("s");
    EXPECT_TRUE(Eventually([&] { return fs::exists(folder / "scene_frame_0004.png"); })) << play.process().Err();

    WriteFile(folder / "scene.lua", SpriteScene(20));
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
    EXPECT_NE(play.process().Err().find("scene.lua changed; starting the scene again"), std::string::npos)
        << play.process().Err();

    WriteFile(folder / "scene.lua", LoopingScene());
    ASSERT_TRUE(play.TitleHas("frame 5: the scene's Lua code has run for")) << play.Title();
    play.Key("Escape");
    std::optional<int> status = play.process().Wait(20);
    ASSERT_TRUE(status) << "Esc did not end play";
    EXPECT_EQ(*status, 0) << play.process().Err();
}

TEST(AgsfxPlay, TimeoutEndsPlayAsItEndsARun) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = scratch.path();
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    WriteFile(folder / "scene.lua", LoopingScene());
    // The deadline counts from the start, window and plug-in included: it
    // leaves a loaded machine time to reach the loop at frame 5.
    Player play(display, folder, {"play", "scene.lua", "--timeout", "10"});
    std::optional<int> status = play.process().Wait(60);
    ASSERT_TRUE(status) << "play did not end";
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(std::regex_search(play.process().Err(),
                                  std::regex("agsfx: scene\\.lua:[0-9]+: timed out after 10 s in frame 5\n")))
        << play.process().Err();
}

// Each start of the scene runs on a fresh copy of the plug-in, and the old
// copy goes: over many saves the window's process keeps one copy at most
// and does not grow (it grew by some 4 MB a save).
TEST(AgsfxPlay, ManySavesLeaveOneCopyAtMostAndTheProcessDoesNotGrow) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    const ScratchFolder scratch = ScratchFolderForTest();
    const fs::path folder = fs::path(scratch.path()) / "scene";
    fs::create_directories(folder);
    CopyBuiltInTextures(folder);
    WriteFile(folder / "scene.lua", SpriteScene(20));
    ASSERT_TRUE(WriteTexture(folder / "tex.tga", 0xFFFF0000u));
    Player play(display, folder, {"play", "scene.lua"});
    ASSERT_FALSE(play.window().empty()) << play.process().Err();
    ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
    ProcessMemory settled;
    for (int save = 1; save <= 30; ++save) {
        // Measured once the new start has printed and played to its end.
        const std::string version = "version " + std::to_string(save) + "\n";
        WriteFile(folder / "scene.lua", SpriteScene(20) + "print('" + version.substr(0, version.size() - 1) + "')\n");
        ASSERT_TRUE(Eventually([&] { return play.process().Out().find(version) != std::string::npos; }))
            << play.process().Err();
        ASSERT_TRUE(play.Shows(2, {"| end"})) << play.Title();
        const ProcessMemory now = MemoryOf(play.process().pid());
        EXPECT_LE(now.pluginCopies, 1) << "save " << save;
        if (save == 5) settled = now;
    }
    const ProcessMemory last = MemoryOf(play.process().pid());
    EXPECT_LT(last.residentKb - settled.residentKb, 1024) << settled.residentKb << " kB after 5 saves, "
                                                          << last.residentKb << " kB after 30";
    play.Key("Escape");
    ASSERT_TRUE(play.process().Wait(60));
}

}  // namespace
