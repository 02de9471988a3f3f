// The checker of AGS Script: every .asc file under examples/ags/ and every
// ags code block of the manual and the README must pass it, and it must
// catch each kind of wrong call a game maker can make.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "docs/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;

const fs::path kSource = PGFX_SOURCE_DIR;

TEST(AgsCheck, TheExamplesAndTheManualPass) {
    ScratchFolder scratch = ScratchFolderForTest();
    ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH,
                              {(kSource / "examples/ags").string(), (kSource / "docs").string(),
                               (kSource / "README.md").string()},
                              fs::path(scratch.path()) / "out.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("every call is right"), std::string::npos) << run.output;
}

TEST(AgsCheck, EachKindOfWrongCallIsReportedWithItsLine) {
    struct Case {
        const char* code;      // one line of AGS Script
        const char* expected;  // part of the report; empty: the line is right
    };
    const Case cases[] = {
        {"VELT_SPRITE_SetPositon(s, 1.0, 2.0);", "VELT_SPRITE_SetPositon is not a function the plug-in registers"},
        {"VELT_SPRITE_SetPosition(s, 1.0);", "VELT_SPRITE_SetPosition takes 3 arguments (int SpriteHandle, float x, float y), given 2"},
        {"VELT_SPRITE_Create(1);", "takes 0 arguments"},
        {"VELT_SPRITE_SetAngle(s, 90);", "argument 2 (Angle) is declared float, but 90 is a whole number"},
        {"VELT_PARTICLE_EMITTER_SetForce(e, 0.0, -40);", "argument 3 (ForceY) is declared float, but -40"},
        {"VELT_PARTICLE_EMITTER_SetLife(e, 2 * 3);", "(EmitterLife) is declared float, but 2 * 3"},
        {"VELT_SPRITE_SetChannelID(s, 4.0);", "(ChannelID) is declared int, but 4.0 is a float"},
        {"VELT_TEXTURE_Load(0);", "(Filename) is declared String, but 0 is a number"},
        // Right calls: floats written as floats, int expressions through IntToFloat, nested calls,
        // and names inside strings and comments.
        {"VELT_SPRITE_SetAngle(s, IntToFloat(frame * 2));", ""},
        {"VELT_PARTICLE_EMITTER_SetTexture(e, VELT_TEXTURE_Load(\"a, b).tga\"));", ""},
        {"Display(\"VELT_NOT_A_FUNCTION(1)\"); // VELT_ALSO_NOT(2)", ""},
        {"VELT_SPRITE_SetPosition(s, x - 40.0, -2.5e1);", ""},
        {"VELT_InitForNewGameLoop();", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ScratchFolder scratch = ScratchFolderForTest();
        // The same line in a script file (line 3) and in an ags block of a Markdown file (line 5),
        // with a C block before it that the checker leaves alone.
        WriteFile(fs::path(scratch.path()) / "room1.asc", std::string("// a room\nfunction room_RepExec() {\n") + c.code +
                                                    "\n}\n");
        WriteFile(fs::path(scratch.path()) / "manual.md", std::string("# Manual\n```c\nVELT_NOPE(1);\n```\n```ags\n") +
                                                    c.code + "\n```\n");
        ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH, {scratch.path()}, fs::path(scratch.path()) / "out.txt");
        if (*c.expected == '\0') {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("room1.asc:3: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("manual.md:6: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("VELT_NOPE"), std::string::npos) << "a c block is not AGS Script";
    }
}

TEST(AgsCheck, APathThatIsNotThereIsABadCommandLine) {
    ScratchFolder scratch = ScratchFolderForTest();
    ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH, {(fs::path(scratch.path()) / "missing.asc").string()},
                              fs::path(scratch.path()) / "out.txt");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("missing.asc: no such file or folder"), std::string::npos) << run.output;
}

}  // namespace
