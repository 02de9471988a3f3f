// agsfx replay plays a recording on the system's Direct3D 9, which only the
// Windows build has: here it says so, whatever follows, and exits as for a
// bad command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"

namespace {

using namespace pgfx::testing;

TEST(AgsfxReplay, SaysItIsOnlyInTheWindowsBuildAndExitsWith2) {
    const std::vector<std::vector<std::string>> commands = {
        {"replay"}, {"replay", "recording.txt", "--out", "frames"}, {"replay", "--identity"}, {"replay", "--help"}};
    for (const auto& command : commands) {
        Outcome r = RunAgsfx(command, ScratchFolderForTest().path());
        EXPECT_EQ(r.exitCode, 2) << command.size();
        EXPECT_NE(r.err.find("agsfx: replay is only available in the Windows build (agsfx.exe)"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The main help names it, for the Windows build.
    Outcome help = RunAgsfx({"--help"}, ScratchFolderForTest().path());
    EXPECT_NE(help.out.find("agsfx replay RECORDING"), std::string::npos) << help.out;
}

}  // namespace
