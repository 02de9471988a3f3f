// agsfx run: scenes that fail, what is left on disk, recordings, and
// frames that come out the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;

// Runs small Lua scenes through RunAgsfx or PlayScene, each test in scratch folders of its own,
// and checks the exit code, both output streams and the files left behind. Most tests write
// scene.lua, play it and then compare exact text, file lists or pixels. FilesIn gives the sorted
// names of everything in a folder, so comparing its result with a full list also catches files
// that should not be there. Repeatability is tested by playing a scene into folders a and b and
// comparing them byte by byte.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AgsfxRun, ScriptErrorsExitWith1AndOneMessageNamingFileLineAndProblem) {
    // The line numbers in the messages count from the start of the case's own script; the loop
    // below moves them to fit the file it really writes.
    const struct {
        const char* scene;
        const char* message;
    } cases[] = {
        {"function game_start()\n  local x = = 1\nend\n", "scene.lua:2: unexpected symbol near '='"},
        {"function game_start()\n  error('boom')\nend\n", "scene.lua:2: boom"},
        {"function game_start()\n\n  VELT_NOPE(1)\nend\n", "scene.lua:3: unknown function VELT_NOPE"},
        {"function repeatedly_execute()\n  nothing_here()\nend\n",
         "scene.lua:2: attempt to call a nil value (global 'nothing_here')"},
        {"function game_start()\n  VELT_GRAPHICS_Initialise(320)\nend\n",
         "scene.lua:2: VELT_GRAPHICS_Initialise expects 2 arguments (int GameNativeScreenWidth, int "
         "GameNativeScreenHeight), got 1"},
        {"function game_start()\n  VELT_GRAPHICS_Initialise(320.5, 200)\nend\n",
         "scene.lua:2: VELT_GRAPHICS_Initialise: argument 1 (GameNativeScreenWidth) must be an int (a whole "
         "number), got a number 320.5"},
        {"function game_start()\n  VELT_HasGameRoomChanged(0x100000000)\nend\n",
         "scene.lua:2: VELT_HasGameRoomChanged: argument 1 (CurrentGameRoom) must be an int (a whole number), got an "
         "integer 4294967296"},
        {"function game_start()\n  VELT_GRAPHICS_Enable(1)\nend\n",
         "scene.lua:2: VELT_GRAPHICS_Enable: argument 1 (OnOff) must be a bool (true or false), got an integer 1"},
        {"function game_start()\n  VELT_TEXTURE_Load({})\nend\n",
         "scene.lua:2: VELT_TEXTURE_Load: argument 1 (Filename) must be a String (a Lua string), got table"},
        {"function game_start()\n  host.background('nope.png')\nend\n", "scene.lua:2: background nope.png will not load"},
        {"function game_start()\n  host.objects('nope.png')\nend\n",
         "scene.lua:2: host.objects expects (image file name, x, y) in native pixels, or nil for none"},
        {"function game_start()\n  host.gui('nope.png', 1.5, 0)\nend\n",
         "scene.lua:2: host.gui: x must be a whole number, got a number"},
        {"function game_start()\n  host.gui('nope.png', 0, 0)\nend\n", "scene.lua:2: GUI image nope.png will not load"},
        {"VELT_GRAPHICS_Initialise(320, 200)\n",
         "scene.lua:1: VELT_GRAPHICS_Initialise is not available before the engine starts"},
        {"scene = { fps = 0 }\n", "scene.lua: scene.fps must be a number from 1 to 1000"},
        {"scene = { fps = 1e-300 }\n", "scene.lua: scene.fps must be a number from 1 to 1000"},
        {"scene = { fps = 0.5 }\n", "scene.lua: scene.fps must be a number from 1 to 1000"},
        {"scene = { fps = 1000.5 }\n", "scene.lua: scene.fps must be a number from 1 to 1000"},
        // Every error says where it happened, whatever the value raised.
        {"function game_start()\n  error(nil)\nend\n", "scene.lua:2: (error object is a nil value)"},
        {"function game_start()\n  error({})\nend\n", "scene.lua:2: (error object is a table value)"},
        {"function game_start()\n  error(setmetatable({}, {__tostring = function() return 'mine' end}))\nend\n",
         "scene.lua:2: mine"},
        {"function game_start()\n  error(42)\nend\n", "scene.lua:2: 42"},
        {"function game_start()\n  error('plain', 0)\nend\n", "scene.lua:2: plain"},
        {"function game_start()\n  coroutine.yield()\nend\n", "scene.lua:2: attempt to yield from outside a coroutine"},
        {"error(nil)\n", "scene.lua:1: (error object is a nil value)"},
        {"game_start = error\n", "scene.lua: (no location): (error object is a nil value)"},
        {"repeatedly_execute = coroutine.yield\n", "scene.lua: (no location): attempt to yield from outside a coroutine"},
        // A name with a NUL would name only its start, in the host and in the plug-in.
        {"function game_start()\n  host.objects('a\\0b.png', 0, 0)\nend\n",
         "scene.lua:2: host.objects: the file name has a NUL byte in it (byte 2 of 7), where a name ends"},
        {"function game_start()\n  host.background('x.png\\0')\nend\n",
         "scene.lua:2: host.background: the file name has a NUL byte in it (byte 6 of 6), where a name ends"},
        {"function game_start()\n  VELT_TEXTURE_Load('a\\0b')\nend\n",
         "scene.lua:2: VELT_TEXTURE_Load: argument 1 (Filename) has a NUL byte in it (byte 2 of 3), where a name ends"},
        {"scene = { frame = 10 }\n", "scene.lua: scene.frame is not a setting (size, fps, frames, native, engine)"},
        {"scene = { size = {640} }\n", "scene.lua: scene.size must be {width, height}"},
        {"game_start = 3\n", "scene.lua: game_start must be a function"},
        {"function game_start()\n  os.exit(0)\nend\n", "scene.lua:2: os.exit is not available in a scene"},
    };
    // A fresh folder for every case, so that no scene or frame of an earlier one can play a part.
    for (const auto& c : cases) {
        const ScratchFolder folder = ScratchFolderForTest();
        CopyBuiltInTextures(folder);
        // The added first line gives a small, short default scene. A case that assigns scene
        // itself does so afterwards and replaces the whole table, which is how the settings cases
        // take effect.
        WriteFile(folder / "scene.lua", std::string("scene = scene or { size = {32, 24}, frames = 2 }\n") + c.scene);
        // The first line moves every line down by one: expect that.
        std::string expected = c.message;
        // "scene.lua:" is 10 characters long, so colon + 10 is where a line number would begin.
        // Messages such as "scene.lua: scene.fps must be" have a space there and are left as they
        // are.
        size_t colon = expected.find("scene.lua:");
        if (colon != std::string::npos && std::isdigit(static_cast<unsigned char>(expected[colon + 10]))) {
            // Cuts out the digits up to the next colon and adds one: "scene.lua:2: boom" becomes
            // "scene.lua:3: boom".
            size_t end = expected.find(':', colon + 10);
            int line = std::stoi(expected.substr(colon + 10, end - colon - 10)) + 1;
            expected = expected.substr(0, colon + 10) + std::to_string(line) + expected.substr(end);
        }
        Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out"}, folder);
        EXPECT_EQ(r.exitCode, 1) << c.scene;
        // rfind with position 0 can match at the very start and nowhere else, so this is a test
        // for the prefix.
        EXPECT_EQ(r.err.rfind("agsfx: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(expected), std::string::npos) << "expected: " << expected << "\ngot: " << r.err;
        // Exactly one newline means one line of output: no traceback and no second message may
        // follow the error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(AgsfxRun, ASceneThatIsNotAReadableFileIsAnError) {
    const ScratchFolder folder = ScratchFolderForTest();
    // A folder with a script's name exists and yet cannot be read as one, which must give another
    // message than a missing file.
    fs::create_directories(folder / "folder.lua");
    const struct {
        const char* scene;
        const char* message;
    } cases[] = {{"missing.lua", "cannot open scene missing.lua: No such file"},
                 {"folder.lua", "cannot open scene folder.lua: is a directory"}};
    for (const auto& c : cases) {
        Outcome r = RunAgsfx({"run", c.scene}, folder);
        EXPECT_EQ(r.exitCode, 1) << c.scene;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(AgsfxRun, FramesBeforeAnErrorStayAndNothingHalfWrittenIsLeft) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    // Six frames are asked for, but the script raises an error on its third line during frame 3,
    // so frames 0 to 2 are the ones that get finished.
    WriteFile(folder / "scene.lua",
              "scene = { size = {32, 24}, frames = 6 }\n"
              "function repeatedly_execute()\n"
              "  if host.frame == 3 then error('stop at frame ' .. host.frame) end\n"
              "end\n");
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out"}, folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("scene.lua:3: stop at frame 3"), std::string::npos) << r.err;
    // The full list leaves no room for a frame_0003.png or for a temporary file under another
    // name.
    EXPECT_EQ(FilesIn(folder / "out"),
              (std::vector<std::string>{"frame_0000.png", "frame_0001.png", "frame_0002.png"}));
    // The last frame before the error is the one most likely to be cut short, so it is decoded and
    // not just looked for.
    pgfx::image::Image frame;
    EXPECT_TRUE(pgfx::image::LoadImageFile((folder / "out" / "frame_0002.png").string(), frame));
}

TEST(AgsfxRun, EveryKthFrameTheSheetAndTheSizeFromSceneOrOptions) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    // The print stands outside any function and so runs once, when the script is loaded. Lua's
    // print puts a tab between its arguments, hence the "hello\t3" below.
    WriteFile(folder / "scene.lua", "scene = { size = {64, 48}, frames = 7 }\nprint('hello', 3)\n");
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out", "--every", "3", "--sheet"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "hello\t3\n");
    EXPECT_EQ(r.err, "") << "quiet when stderr is not a terminal";
    // With --every 3 the seven frames 0 to 6 leave 0, 3 and 6 as files.
    EXPECT_EQ(FilesIn(folder / "out"),
              (std::vector<std::string>{"frame_0000.png", "frame_0003.png", "frame_0006.png", "sheet.png"}));
    pgfx::image::Image frame, sheet;
    ASSERT_TRUE(pgfx::image::LoadImageFile((folder / "out" / "frame_0003.png").string(), frame));
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    ASSERT_TRUE(pgfx::image::LoadImageFile((folder / "out" / "sheet.png").string(), sheet));
    // The sheet takes its cells from all seven frames, not from the three that --every writes:
    // three cells would need one row, while the height checked here, 4 + 2 * 52 = 108, has two.
    EXPECT_EQ(sheet.width, 4 + 4 * (64 + 4));   // seven frames: four to a row, two rows
    EXPECT_EQ(sheet.height, 4 + 2 * (48 + 4));

    // A second run into the same folder replaces the first one's frames and
    // sheet, and leaves other files alone.
    WriteFile(folder / "out" / "notes.txt", "mine");
    // The options win over the scene's own table, which still says 64x48 and 7 frames.
    r = RunAgsfx({"run", "scene.lua", "--out", "out", "--size", "32x24", "--frames", "2"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // frame_0003.png, frame_0006.png and sheet.png are gone although this run writes nothing under
    // those names, so old output is removed and not merely overwritten.
    EXPECT_EQ(FilesIn(folder / "out"), (std::vector<std::string>{"frame_0000.png", "frame_0001.png", "notes.txt"}));
    ASSERT_TRUE(pgfx::image::LoadImageFile((folder / "out" / "frame_0001.png").string(), frame));
    EXPECT_EQ(frame.width, 32);
}

TEST(AgsfxRun, OneScenePlayedTwiceGivesIdenticalFrames) {
    const ScratchFolder folder = ScratchFolderForTest();
    const std::string scene = std::string(PGFX_SOURCE_DIR) + "/examples/campfire.lua";
    for (const char* out : {"a", "b"}) {
        Outcome r = RunAgsfx({"run", scene, "--out", out, "--frames", "40", "--every", "3"}, folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::vector<std::string> frames = FilesIn(folder / "a");
    // Every third of 40 frames: 0, 3, and so on up to 39, which makes 14. The count also keeps the
    // comparison below from passing on two empty folders.
    ASSERT_EQ(frames.size(), 14u);
    // Compares the names first, since the loop below goes through the names in a alone and would
    // not notice an extra file in b.
    EXPECT_EQ(frames, FilesIn(folder / "b"));
    for (const std::string& name : frames)
        EXPECT_TRUE(ReadFile(folder / "a" / name) == ReadFile(folder / "b" / name)) << name << " differs";
}

// math.random (the manual's stand-in for AGS's Random) starts from the same
// seed in every run: sprites scattered with it land in the same places.
TEST(AgsfxRun, AScenePlacingSpritesWithMathRandomPlaysTheSameTwice) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    // Each frame creates and scatters 20 new sprites, then prints one more random number. That
    // number depends on all the draws before it, so it shows whether the two runs are still in
    // step.
    WriteFile(folder / "scatter.lua",
              "scene = { size = {64, 48}, frames = 3 }\n"
              "function game_start() VELT_GRAPHICS_Initialise(64, 48) end\n"
              "function repeatedly_execute()\n"
              "  for i = 1, 20 do\n"
              "    local s = VELT_SPRITE_Create()\n"
              "    VELT_SPRITE_SetPosition(s, math.random(0, 60) + 0.0, math.random() * 44)\n"
              "    VELT_SPRITE_SetWidth(s, 3.0) VELT_SPRITE_SetHeight(s, 3.0)\n"
              "    VELT_SPRITE_SetColour_1(s, 255, 255, 255, 255)\n"
              "    VELT_SPRITE_AddToDrawList(s)\n"
              "  end\n"
              "  print(math.random(1, 1000000))\n"
              "end\n");
    Outcome a = RunAgsfx({"run", "scatter.lua", "--out", "a", "--strict"}, folder);
    Outcome b = RunAgsfx({"run", "scatter.lua", "--out", "b", "--strict"}, folder);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Compared apart from the frames because different draws could still round to the same pixels.
    EXPECT_EQ(a.out, b.out) << "math.random drew other numbers";
    for (const std::string& name : FilesIn(folder / "a"))
        EXPECT_TRUE(ReadFile(folder / "a" / name) == ReadFile(folder / "b" / name)) << name << " differs";
}

TEST(AgsfxRun, TheRecordingListsEverythingThatCrossedInOrder) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    pgfx::image::Image background;
    // A small opaque image, there so that host.background has a real file to load when frame 1
    // names it.
    background.width = background.height = 2;
    background.argb.assign(4, 0xFF336699u);
    ASSERT_TRUE(pgfx::image::WritePng((folder / "bg.png").string(), background));
    // The calls cover the kinds of argument a recording has to spell out: whole numbers, floats,
    // strings, and 0xFFFFFFFF, which still passes as an int and is recorded as -1. One more,
    // 0x100000000, is refused in the script error test above.
    WriteFile(folder / "scene.lua",
              "scene = { size = {64, 48}, frames = 2, fps = 50 }\n"
              "function game_start()\n"
              "  VELT_GRAPHICS_Initialise(64, 48)\n"
              "  VELT_GRAPHICS_FullScreenFadeOut_2(10, 0, 1, 2, 3, 4, 0.5, -1.5, 'a b')\n"
              "  VELT_TEXTURE_Load('')\n"
              "  VELT_HasGameRoomChanged(0xFFFFFFFF)\n"
              "  host.viewport(3, -4)\n"
              "end\n"
              "function repeatedly_execute()\n"
              "  if host.frame == 1 then host.enter_room(7) host.background('bg.png') end\n"
              "  VELT_HasGameRoomChanged(host.frame)\n"
              "end\n");
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out", "--record", "run.rec"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Floats are written as the hex of their 32 bits, so 0.5 is 3f000000 and -1.5 is bfc00000;
    // strings as the hex of their bytes, so 'a b' is 612062. A frame line holds number, time and
    // viewport: at 50 fps frame 1 is at 20 ms. In frame 1 the room and the background come after
    // the VELT call although the script asks for them before it, because the host acts on them
    // once repeatedly_execute has returned.
    EXPECT_EQ(ReadFile(folder / "run.rec"),
              "PGFXREC 2\n"
              "backbuffer 64 48\n"
              "startup\n"
              "call VELT_GRAPHICS_Initialise i:64 i:48 = void\n"
              "call VELT_GRAPHICS_FullScreenFadeOut_2 i:10 i:0 i:1 i:2 i:3 i:4 f:3f000000 f:bfc00000 s:612062 = void\n"
              "call VELT_TEXTURE_Load s: = 0\n"
              "call VELT_HasGameRoomChanged i:-1 = 1\n"
              "frame 0 0 3 -4\n"
              "call VELT_HasGameRoomChanged i:0 = 1\n"
              "event 8 device\n"
              "event 64 device\n"
              "event 4 device\n"
              "capture 0\n"
              "frame 1 20 3 -4\n"
              "call VELT_HasGameRoomChanged i:1 = 1\n"
              "enterroom 7\n"
              "background s:62672e706e67\n"
              "event 8 device\n"
              "event 64 device\n"
              "event 4 device\n"
              "capture 1\n"
              "shutdown\n"
              "end\n");
}

TEST(AgsfxRun, CallbacksAndTheHostTableFollowTheEnginesOrder) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    // The prints trace the order of the callbacks. No fps is set, so the times show the default:
    // frame 1 at 25 ms means 40 frames a second. host.viewport() without arguments returns the
    // current x and y, which print shows as two more columns.
    WriteFile(folder / "scene.lua",
              "scene = { size = {32, 24}, frames = 3 }\n"
              "function game_start()\n"
              "  print('game_start', host.frame, host.time_ms)\n"
              "  host.enter_room(1)\n"
              "  host.viewport(5, 6)\n"
              "end\n"
              "function on_enter_room(n) print('enter', n, host.frame) end\n"
              "function repeatedly_execute()\n"
              "  print('frame', host.frame, host.time_ms, host.viewport())\n"
              "  if host.frame == 1 then host.enter_room(2) host.viewport(7, 8) end\n"
              "  if host.frame == 2 then host.shutdown() end\n"
              "end\n");
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out", "--record", "run.rec"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A room entered in game_start comes before the first repeatedly_execute;
    // one entered in repeatedly_execute before that frame's drawing; a new
    // viewport holds from the next frame on.
    EXPECT_EQ(r.out,
              "game_start\t0\t0\n"
              "enter\t1\t0\n"
              "frame\t0\t0\t5\t6\n"
              "frame\t1\t25\t5\t6\n"
              "enter\t2\t1\n"
              "frame\t2\t50\t7\t8\n");
    std::string recording = ReadFile(folder / "run.rec");
    // The second search starts one character further on, so it finds a second shutdown if there is
    // one. The scene asks for the shutdown itself, and the normal end of the run must not add
    // another.
    size_t shutdown = recording.find("shutdown\n");
    ASSERT_NE(shutdown, std::string::npos);
    EXPECT_EQ(recording.find("shutdown\n", shutdown + 1), std::string::npos) << "AGS_EngineShutdown runs once";
    // Shutdown stands before the drawing events of frame 2, where the scene asked for it, and that
    // frame is still drawn and captured before the recording ends.
    EXPECT_EQ(recording.substr(recording.find("frame 2 50 7 8\n")),
              "frame 2 50 7 8\nshutdown\nevent 8 device\nevent 64 device\nevent 4 device\ncapture 2\nend\n");
}

TEST(AgsfxRun, AScenePlayingWithoutInitialiseIsWarnedThatNothingWasDrawn) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    // The scene does use the plug-in, by creating a sprite, but leaves out the call that sets it
    // up.
    WriteFile(folder / "scene.lua",
              "scene = { size = {32, 24}, frames = 2 }\n"
              "function game_start() VELT_SPRITE_Create() end\n");
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out"}, folder);
    // A warning alone does not make the run fail: the exit code stays 0 without --strict.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("warning: the scene never called VELT_GRAPHICS_Initialise"), std::string::npos) << r.err;
}

TEST(AgsfxRun, MissingBuiltInTexturesAreNamedBeforeTheFirstFrame) {
    // The names have to stand in the order in which the warning lists them, since the whole string
    // is searched for as one piece.
    const std::string all =
        "DATA/TEXTURES/TGA/WarehouseHoleOverlay.tga, DATA/TEXTURES/TGA/Smoke.tga, DATA/TEXTURES/TGA/RainParticle.tga, "
        "DATA/TEXTURES/TGA/gradient.tga, DATA/TEXTURES/TGA/gradient2.tga, DATA/TEXTURES/TGA/Dust.tga";
    // The cases are a folder without any of the textures, one with a single texture missing, and
    // one where a texture differs from its expected name in case alone.
    const struct {
        const char* remove;   // from a full copy; "*" removes the folder
        const char* rename;   // renamed to lower case, which still counts as present
        std::string listed;   // empty: no warning
    } cases[] = {
        {"*", "", all},
        {"Smoke.tga", "", "DATA/TEXTURES/TGA/Smoke.tga"},
        {"", "Dust.tga", ""},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder = ScratchFolderForTest();
        CopyBuiltInTextures(folder);
        fs::path textures = folder / "DATA" / "TEXTURES" / "TGA";
        // "*" takes away the whole DATA folder, while an empty string removes nothing; *c.remove
        // is the null terminator then and counts as false.
        if (std::string(c.remove) == "*") fs::remove_all(folder / "DATA");
        else if (*c.remove) fs::remove(textures / c.remove);
        // The new name is fixed, so this column works for Dust.tga alone; another texture would
        // need its own lower-case name here.
        if (*c.rename) fs::rename(textures / c.rename, textures / "dust.tga");
        // This scene makes no plug-in call, and the renamed case expects an empty stderr. So the
        // warning about a missing VELT_GRAPHICS_Initialise must not appear for it either.
        WriteFile(folder / "scene.lua", "scene = { size = {32, 24}, frames = 1 }\n");
        Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out"}, folder);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (c.listed.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // The full stop after the list matters: with it, a warning that goes on to name
            // further files does not match.
            EXPECT_NE(r.err.find("warning: missing next to the scene: " + c.listed + "."), std::string::npos) << r.err;
        }
    }
}

}  // namespace

namespace {

// Several images in each of the engine's layers: drawn in the order the
// calls added them (the later one over the earlier where they overlap),
// objects scrolled with the room and GUIs not, every frame until cleared.
TEST(AgsfxRun, ObjectsAndGuiLayersHoldEveryImageAddedInCallOrderUntilCleared) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    // Plain 4x4 squares in three colours, so that one pixel is enough to tell which image lies on
    // top.
    ASSERT_TRUE(WriteTga(folder / "red.tga", 4, 4, std::vector<std::uint32_t>(16, 0xFFFF0000u)));
    ASSERT_TRUE(WriteTga(folder / "green.tga", 4, 4, std::vector<std::uint32_t>(16, 0xFF00FF00u)));
    ASSERT_TRUE(WriteTga(folder / "blue.tga", 4, 4, std::vector<std::uint32_t>(16, 0xFF0000FFu)));
    // Size and native size are equal, so one native pixel is one pixel of the frame and positions
    // can be read straight off. The viewport is set in game_start and therefore holds from frame
    // 0.
    WriteFile(folder / "scene.lua",
              "scene = { size = {32, 32}, native = {32, 32}, frames = 3 }\n"
              "function game_start()\n"
              "  VELT_GRAPHICS_Initialise(32, 32)\n"
              "  host.objects('red.tga', 0, 0) host.objects('green.tga', 2, 2) host.objects('red.tga', 10, 0)\n"
              "  host.gui('blue.tga', 20, 20) host.gui('red.tga', 22, 22)\n"
              "  host.viewport(1, 0)\n"
              "end\n"
              "function repeatedly_execute()\n"
              "  if host.frame == 2 then host.objects(nil) host.gui(nil) end\n"
              "end\n");
    // Warnings::Fail makes a warning from the run count as a failure too.
    std::vector<pgfx::image::Image> frames = PlayScene(folder, 3, {}, Warnings::Fail);
    ASSERT_EQ(frames.size(), 3u);
    // Looks up a pixel by row and column, with 32 as the frame width, and drops alpha so that
    // colours alone are compared.
    auto at = [&](int frame, int x, int y) { return frames[frame].argb[y * 32 + x] & 0xFFFFFFu; };
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        // Objects scroll one pixel left with the viewport.
        EXPECT_EQ(at(frame, 0, 0), 0xFF0000u) << "the first object";
        // After scrolling, the first red square covers x -1 to 2 and the green one x 1 to 4. Both
        // contain (2, 2), so green there shows that the later call is drawn on top.
        EXPECT_EQ(at(frame, 2, 2), 0x00FF00u) << "the second object, over the first";
        // The third object was placed at x = 10 and has moved to 9, so the same file can be added
        // twice at different places.
        EXPECT_EQ(at(frame, 9, 0), 0xFF0000u) << "the first image again, elsewhere";
        // Blue covers 20 to 23 both ways and red 22 to 25. (21, 21) lies in blue alone and (22,
        // 22) in both; had the GUI scrolled, red would already show at x = 21.
        EXPECT_EQ(at(frame, 21, 21), 0x0000FFu) << "the first GUI";
        EXPECT_EQ(at(frame, 22, 22), 0xFF0000u) << "the second GUI, over the first, not scrolled";
    }
    // The nil calls are made in frame 2's repeatedly_execute and already count for that frame's
    // drawing. The scene draws nothing else, so every pixel has to be black.
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y) ASSERT_EQ(at(2, x, y), 0u) << "cleared, yet drawn at " << x << "," << y;
}

}  // namespace
