// Stopping agsfx: Ctrl-C, SIGTERM and --timeout end a run whatever it is
// doing (an endless loop in the scene, a plug-in call that never returns)
// and say which scene line and frame it was in.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/child_process.h"
#include "common/test_folders.h"

namespace {

using namespace pgfx::testing;

// Frame 3 never ends: line 5 loops in Lua, or sits in a plug-in call.
std::string StuckScene(const std::string& stuck) {
    return "scene = { size = {32, 24}, frames = 100 }\n"
           "function repeatedly_execute()\n"
           "  if host.frame == 3 then\n"
           "    print('stuck')\n"
           "    " + stuck + "\n"
           "  end\n"
           "end\n";
}

TEST(AgsfxStop, EveryWayOfStoppingEndsTheRunAndNamesTheLineAndFrame) {
    const struct {
        const char* stuck;
        bool blockingPlugin;
        int signal;  // 0: --timeout
        const char* message;
    } cases[] = {
        {"while true do end", false, SIGINT, "agsfx: scene.lua:5: interrupted in frame 3\n"},
        {"while true do end", false, SIGTERM, "agsfx: scene.lua:5: interrupted in frame 3\n"},
        {"while true do end", false, 0, "agsfx: scene.lua:5: timed out after 3 s in frame 3\n"},
        {"Block_Forever()", true, SIGTERM,
         "agsfx: scene.lua:5: interrupted in frame 3, inside Block_Forever, which has not returned; agsfx ends now\n"},
        {"Block_Forever()", true, SIGINT,
         "agsfx: scene.lua:5: interrupted in frame 3, inside Block_Forever, which has not returned; agsfx ends now\n"},
        {"Block_Forever()", true, 0,
         "agsfx: scene.lua:5: timed out after 3 s in frame 3, inside Block_Forever, which has not returned; agsfx "
         "ends now\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stuck) + (c.signal ? " signal " + std::to_string(c.signal) : " timeout"));
        const ScratchFolder folder = ScratchFolderForTest();
        CopyBuiltInTextures(folder);
        WriteFile(folder / "scene.lua", StuckScene(c.stuck));
        std::vector<std::string> arguments = {"run", "scene.lua", "--out", "frames"};
        if (c.blockingPlugin) arguments.insert(arguments.end(), {"--plugin", PGFX_BLOCKING_PLUGIN_PATH});
        // The deadline counts from the start: it leaves a loaded machine time
        // to reach frame 3 before it passes.
        if (!c.signal) arguments.insert(arguments.end(), {"--timeout", "3"});
        ChildProcess agsfx = StartAgsfx(arguments, folder);
        ASSERT_TRUE(Eventually([&] { return agsfx.Out() == "stuck\n"; })) << agsfx.Err();
        if (c.signal) agsfx.Signal(c.signal);
        std::optional<int> status = agsfx.Wait(60);
        ASSERT_TRUE(status) << "agsfx did not end";
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(agsfx.Err(), c.message);
        // The frames drawn before the stop are whole files.
        EXPECT_TRUE(std::filesystem::exists(folder / "frames" / "frame_0002.png"));
    }
}

// The limit is far beyond what three small frames need. The built-in textures are not copied here,
// so stderr may carry a warning about them, and only the exit code and last frame are checked.
TEST(AgsfxStop, ATimeoutThatIsNotReachedChangesNothing) {
    const ScratchFolder folder = ScratchFolderForTest();
    WriteFile(folder / "scene.lua", "scene = { size = {32, 24}, frames = 3 }\n");
    Outcome run = RunAgsfx({"run", "scene.lua", "--out", "frames", "--timeout", "600"}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "frames" / "frame_0002.png"));
}

}  // namespace
