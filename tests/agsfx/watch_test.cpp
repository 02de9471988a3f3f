// agsfx run --watch: the scene plays again, on a fresh start of the plug-in,
// whenever it or a file it loaded is saved; a broken save shows its error
// and waits for the next one; Ctrl-C ends it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/agsfx_runner.h"
#include "common/child_process.h"
#include "common/process_memory.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// Prints its version at the start and the width of the texture it loads.
std::string Scene(int version) {
    return "scene = { size = {32, 24}, frames = 3 }\n"
           "local texture\n"
           "function game_start()\n"
           "  VELT_GRAPHICS_Initialise(32, 24)\n"
           "  print('version " + std::to_string(version) + "')\n"
           "end\n"
           "function repeatedly_execute()\n"
           "  if host.frame == 1 then\n"
           "    texture = VELT_TEXTURE_Load('tex.tga')\n"
           "    print('width', VELT_TEXTURE_GetWidth(texture))\n"
           "  end\n"
           "end\n";
}

TEST(AgsfxWatch, SavingTheSceneOrItsTexturePlaysItAgainAndABrokenSaveWaitsForAFix) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTga(folder / "tex.tga", 4, 2, std::vector<std::uint32_t>(8, 0xFFFF0000u)));
    WriteFile(folder / "scene.lua", Scene(1));
    ChildProcess agsfx = StartAgsfx({"run", "scene.lua", "--watch", "--out", "frames"}, folder);
    auto waits = [&](size_t n) { return Eventually([&] { return Count(agsfx.Err(), "agsfx: waiting") == n; }); };
    ASSERT_TRUE(waits(1)) << agsfx.Err();
    EXPECT_EQ(agsfx.Out(), "version 1\nwidth\t4\n");

    WriteFile(folder / "scene.lua", Scene(2));
    ASSERT_TRUE(waits(2)) << agsfx.Err();
    EXPECT_EQ(agsfx.Out(), "version 1\nwidth\t4\nversion 2\nwidth\t4\n");

    // The texture it loaded, saved with another size: a fresh plug-in loads it anew.
    ASSERT_TRUE(WriteTga(folder / "tex.tga", 8, 2, std::vector<std::uint32_t>(16, 0xFF00FF00u)));
    ASSERT_TRUE(waits(3)) << agsfx.Err();
    EXPECT_EQ(agsfx.Out(), "version 1\nwidth\t4\nversion 2\nwidth\t4\nversion 2\nwidth\t8\n");

    WriteFile(folder / "scene.lua", "x = = 1\n");
    ASSERT_TRUE(waits(4)) << agsfx.Err();
    EXPECT_NE(agsfx.Err().find("agsfx: scene.lua:1: unexpected symbol near '='\n"), std::string::npos) << agsfx.Err();

    WriteFile(folder / "scene.lua", Scene(3));
    ASSERT_TRUE(waits(5)) << agsfx.Err();
    EXPECT_EQ(agsfx.Out(), "version 1\nwidth\t4\nversion 2\nwidth\t4\nversion 2\nwidth\t8\nversion 3\nwidth\t8\n");

    agsfx.Signal(SIGINT);
    std::optional<int> status = agsfx.Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << agsfx.Err();
}

// Only what the run itself read counts. Another program reading files in the
// folder (a viewer opening a frame, cat of a text file) and then writing
// them, as a second agsfx run writes its frames, starts nothing; a file the
// scene ran, required or opened, a texture it asked for that was missing
// and has come (in letters of another case), each does.
TEST(AgsfxWatch, OnlyTheFilesTheRunItselfReadCountNotWhatOthersRead) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    WriteFile(folder / "notes.txt", "a text file\n");
    fs::create_directories(folder / "other");
    ASSERT_TRUE(WriteTga(folder / "other" / "frame.tga", 2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu)));
    WriteFile(folder / "helper.lua", "return 1\n");
    WriteFile(folder / "module.lua", "return 2\n");
    WriteFile(folder / "data.txt", "3\n");
    WriteFile(folder / "scene.lua",
              "scene = { size = {32, 24}, frames = 2 }\n"
              "function game_start()\n"
              "  VELT_GRAPHICS_Initialise(32, 24)\n"
              "  local f = io.open('data.txt') f:close()\n"
              "  print('run', dofile('helper.lua'), require('module'))\n"
              "end\n"
              "function repeatedly_execute()\n"
              "  if host.frame == 1 then VELT_TEXTURE_Load('DATA\\\\Later.TGA') end\n"
              "end\n");
    ChildProcess agsfx = StartAgsfx({"run", "scene.lua", "--watch", "--out", "frames", "--quiet"}, folder);
    auto waits = [&](size_t n) { return Eventually([&] { return Count(agsfx.Err(), "agsfx: waiting") == n; }); };
    ASSERT_TRUE(waits(1)) << agsfx.Err();

    // What others read and then write starts nothing.
    for (const fs::path& file : {folder / "notes.txt", folder / "other" / "frame.tga"}) {
        ReadFile(file);
        WriteFile(file, ReadFile(file) + "more");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Count(agsfx.Err(), "agsfx: waiting"), 1u) << agsfx.Err();

    size_t runs = 1;
    for (const char* file : {"helper.lua", "module.lua", "data.txt"}) {
        SCOPED_TRACE(file);
        WriteFile(folder / file, ReadFile(folder / file) + "\n");
        ASSERT_TRUE(waits(++runs)) << agsfx.Err();
    }
    // The texture it asked for, missing until now, saved under another
    // spelling, which the plug-in finds too.
    ASSERT_TRUE(WriteTga(folder / "DATA" / "later.tga", 2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu)));
    ASSERT_TRUE(waits(++runs)) << agsfx.Err();
    EXPECT_EQ(Count(agsfx.Out(), "run\t1\t2"), runs) << agsfx.Out();

    agsfx.Signal(SIGINT);
    std::optional<int> status = agsfx.Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << agsfx.Err();
}

// A run caught in an endless loop: saving the fix stops it and plays the
// fixed scene, as the live window does.
TEST(AgsfxWatch, ASavedFixEndsARunCaughtInAnEndlessLoop) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTga(folder / "tex.tga", 4, 2, std::vector<std::uint32_t>(8, 0xFFFF0000u)));
    WriteFile(folder / "scene.lua", Scene(1) + "function repeatedly_execute() while true do end end\n");
    ChildProcess agsfx = StartAgsfx({"run", "scene.lua", "--watch", "--out", "frames"}, folder);
    ASSERT_TRUE(Eventually([&] { return agsfx.Out() == "version 1\n"; })) << agsfx.Out();
    WriteFile(folder / "scene.lua", Scene(2));
    ASSERT_TRUE(Eventually([&] { return Count(agsfx.Err(), "agsfx: waiting") == 1; })) << agsfx.Err();
    EXPECT_EQ(agsfx.Out(), "version 1\nversion 2\nwidth\t4\n");
    EXPECT_NE(agsfx.Err().find("scene.lua changed; playing the scene again"), std::string::npos) << agsfx.Err();

    agsfx.Signal(SIGINT);
    std::optional<int> status = agsfx.Wait(60);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << agsfx.Err();
}

// Each run is a fresh start of the plug-in on a copy of its own, and the
// copy goes with its run: over many saves the process neither keeps old
// copies nor grows (it grew by some 4 MB a save).
TEST(AgsfxWatch, ManySavesLeaveNoOldCopyAndTheProcessDoesNotGrow) {
    const ScratchFolder folder = ScratchFolderForTest();
    CopyBuiltInTextures(folder);
    ASSERT_TRUE(WriteTga(folder / "tex.tga", 4, 2, std::vector<std::uint32_t>(8, 0xFFFF0000u)));
    WriteFile(folder / "scene.lua", Scene(0));
    ChildProcess agsfx = StartAgsfx({"run", "scene.lua", "--watch", "--out", "frames", "--quiet"}, folder);
    auto waits = [&](size_t n) { return Eventually([&] { return Count(agsfx.Err(), "agsfx: waiting") == n; }); };
    ASSERT_TRUE(waits(1)) << agsfx.Err();
    ProcessMemory settled;
    for (int save = 1; save <= 30; ++save) {
        WriteFile(folder / "scene.lua", Scene(save));
        ASSERT_TRUE(waits(static_cast<size_t>(save) + 1)) << agsfx.Err();
        const ProcessMemory now = MemoryOf(agsfx.pid());
        EXPECT_EQ(now.pluginCopies, 0) << "save " << save;
        if (save == 5) settled = now;
    }
    const ProcessMemory last = MemoryOf(agsfx.pid());
    EXPECT_LT(last.residentKb - settled.residentKb, 1024) << settled.residentKb << " kB after 5 saves, "
                                                          << last.residentKb << " kB after 30";
    agsfx.Signal(SIGINT);
    ASSERT_TRUE(agsfx.Wait(60));
}

}  // namespace
