// agsfx run --watch: the scene plays again, on a fresh start of the plug-in,
// whenever it or a file it loaded is saved; a broken save shows its error
// and waits for the next one; Ctrl-C ends it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "common/agsfx_runner.h"
#include "common/child_process.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"

namespace {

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

}  // namespace
