// The checker of AGS Script: every .asc file under examples/ags/ and every
// ags code block of the manual and the README must pass it; it must catch
// each marked mistake of tests/docs/ags_mistakes.asc on its own line and
// nothing else there, and report syntax errors with line and column. Its
// translation to Lua must keep AGS Script's meaning.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "docs/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;

const fs::path kSource = PGFX_SOURCE_DIR;

ToolOutcome Check(const std::vector<std::string>& arguments) {
    ScratchFolder scratch = ScratchFolderForTest();
    return RunTool(PGFX_AGS_CHECK_PATH, arguments, fs::path(scratch.path()) / "out.txt");
}

TEST(AgsCheck, TheExamplesAndTheManualPass) {
    ToolOutcome run = Check({(kSource / "examples/ags").string(), (kSource / "docs").string(),
                             (kSource / "README.md").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("no problems found"), std::string::npos) << run.output;
}

// Each "// MISTAKE: words" of the fixture must come back as a finding on
// that line holding the words; every finding must be on a marked line.
TEST(AgsCheck, EveryMarkedMistakeIsReportedOnItsLineAndNothingElse) {
    const fs::path fixture = kSource / "tests/docs/ags_mistakes.asc";
    std::map<int, std::string> marked;
    {
        std::istringstream in(ReadFile(fixture));
        int line = 0;
        for (std::string text; std::getline(in, text);) {
            ++line;
            const size_t mark = text.find("// MISTAKE: ");
            if (mark != std::string::npos) marked[line] = text.substr(mark + 12);
        }
    }
    ASSERT_GE(marked.size(), 16u);

    ToolOutcome run = Check({fixture.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    std::map<int, std::vector<std::string>> found;
    std::istringstream out(run.output);
    const std::string prefix = fixture.string() + ":";
    for (std::string text; std::getline(out, text);) {
        if (text.rfind(prefix, 0) != 0) continue;
        const int line = std::stoi(text.substr(prefix.size()));
        found[line].push_back(text);
    }
    for (const auto& [line, words] : marked) {
        SCOPED_TRACE("line " + std::to_string(line) + ": " + words);
        ASSERT_TRUE(found.count(line)) << "not reported\n" << run.output;
        bool holds = false;
        for (const std::string& f : found[line]) holds = holds || f.find(words) != std::string::npos;
        EXPECT_TRUE(holds) << found[line].front();
    }
    for (const auto& [line, findings] : found)
        EXPECT_TRUE(marked.count(line)) << "an unmarked line was reported: " << findings.front();
}

// No word on a game's own script that uses what AGS Script has.
TEST(AgsCheck, AGameScriptOfEveryConstructPasses) {
    ToolOutcome run = Check({(kSource / "tests/docs/ags_valid").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(AgsCheck, ASyntaxErrorIsReportedWithItsLineAndColumn) {
    struct Case {
        const char* code;
        const char* expected;  // line:column: part of the message
    };
    const Case cases[] = {
        {"function a() {\n  VELT_SPRITE_SetAngle(s, 90.0;\n}\n",
         "2:31: expected ')' to close the '(' of line 2, column 23, found ';'"},
        {"function a() {\n  VELT_SPRITE_SetAngle(s, 90.0)\n  int x = 2;\n}\n",
         "2:32: a ';' is missing here, at the end of the statement (found 'int' next)"},
        {"function a() {\n  if (x > 1 {\n  }\n}\n", "2:13: expected ')' to close the '(' of line 2, column 6"},
        {"function a() {\n  int x = 2;\n", "3:1: expected '}' to close the '{' of line 1, column 14"},
        {"function a() {\n  Display(\"no end);\n}\n", "2:11: this string is not closed on its line"},
        {"VELT_InitForNewGameLoop();\n", "1:1: expected a variable, a function or an import here"},
        {"function a() {\n  x = 3 +;\n}\n", "2:10: expected a value here, found ';'"},
        {"function a() {\n  else x = 1;\n}\n", "2:3: this 'else' has no 'if' before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ScratchFolder scratch = ScratchFolderForTest();
        const fs::path file = fs::path(scratch.path()) / "room1.asc";
        WriteFile(file, c.code);
        ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH, {file.string()}, fs::path(scratch.path()) / "out.txt");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("room1.asc:" + std::string(c.expected)), std::string::npos) << run.output;
    }
}

// The manual's blocks are snippets: statements may stand outside functions,
// and names they do not declare are the reader's own. Lines count from the
// top of the Markdown file, and blocks of other languages are left alone.
TEST(AgsCheck, MarkdownBlocksAreCheckedAsSnippetsAtTheirLines) {
    ScratchFolder scratch = ScratchFolderForTest();
    const fs::path manual = fs::path(scratch.path()) / "manual.md";
    WriteFile(manual,
              "# Manual\n```c\nVELT_NOPE(1);\n```\n```ags\nVELT_SPRITE_SetPosition(s, 160.0, 100.0);\n"
              "int cell = (frame / 8) % 4;\nVELT_SPRITE_SetAngle(s, cell);\n```\n");
    ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH, {manual.string()}, fs::path(scratch.path()) / "out.txt");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("manual.md:8:25: VELT_SPRITE_SetAngle: argument 2 (Angle) is declared float, but "
                              "cell is an int"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("VELT_NOPE"), std::string::npos) << "a c block is not AGS Script";
    EXPECT_NE(run.output.find("1 problem"), std::string::npos) << run.output;
}

TEST(AgsCheck, APathThatIsNotThereIsABadCommandLine) {
    ScratchFolder scratch = ScratchFolderForTest();
    ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH, {(fs::path(scratch.path()) / "missing.asc").string()},
                              fs::path(scratch.path()) / "out.txt");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("missing.asc: no such file or folder"), std::string::npos) << run.output;
}

// ---- the translation to Lua

struct LuaState {
    lua_State* L = luaL_newstate();
    LuaState() { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }
};

// AGS Script whose every function returns a value that shows one of the
// rules where Lua's differ; the translation, run by Lua, must give them.
TEST(AgsCheck, TheLuaTranslationKeepsAgsScriptsMeaning) {
    struct Case {
        const char* function;  // an AGS Script function named f
        const char* expected;  // Lua: the value and its math.type ("integer", "float"), or a boolean
    };
    const Case cases[] = {
        {"int f() { return -7 / 2; }", "-3 integer"},
        {"int f() { return 7 / -2; }", "-3 integer"},
        {"int f() { return -7 % 3; }", "-1 integer"},
        {"float f() { return IntToFloat(7) / 2.0; }", "3.5 float"},
        {"int f() { int x = 0; if (x) return 1; return 2; }", "2 integer"},
        {"int f() { int x = 5; int b = (x > 3); return b + (x == 5); }", "2 integer"},
        {"bool f() { int x = 5; return x; }", "true"},
        {"int f() { int a[3]; a[0] = 5; a[2] = 1; return a[0] + a[1] + a[2]; }", "6 integer"},
        {"int f() { int s = 0; int i = 0; while (i < 5) { i++; if (i == 2) continue; s += i; } return s; }",
         "13 integer"},
        {"int f() { int s = 0; for (int i = 0; i < 4; i++) { if (i == 1) continue; s += i; } return s; }",
         "5 integer"},
        {"int f() { int s = 0; int i = 0; do { s += 2; i++; } while (i < 3); return s; }", "6 integer"},
        {"int f() { int r = 0; switch (2) { case 1: r += 1; case 2: r += 10; case 3: r += 100; break; default: "
         "r += 1000; } return r; }",
         "110 integer"},
        {"int f() { int r = 0; switch (9) { case 1: r = 1; break; default: r = 7; } return r; }", "7 integer"},
        {"int f() { bool b = true; if (!b) return 1; return 3; }", "3 integer"},
        {"int f() { int x = 6; return (x & 3) | (1 << 4); }", "18 integer"},
        {"float f() { float g = 2.0; g *= 1.5; return g; }", "3.0 float"},
        {"int f() { int n = 9; n /= 2; return n; }", "4 integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ScratchFolder scratch = ScratchFolderForTest();
        const fs::path script = fs::path(scratch.path()) / "room1.asc";
        WriteFile(script, c.function);
        ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH, {"--lua", script.string()}, fs::path(scratch.path()) / "o.lua");
        ASSERT_EQ(run.exitCode, 0) << run.output;

        LuaState lua;
        const std::string program = "IntToFloat = function(i) return i + 0.0 end\n"
                                    "local m = load(...)()\n"
                                    "local v = m.f()\n"
                                    "if type(v) == 'boolean' then return tostring(v) end\n"
                                    "return tostring(v) .. ' ' .. math.type(v)\n";
        ASSERT_EQ(luaL_loadstring(lua.L, program.c_str()), LUA_OK);
        lua_pushlstring(lua.L, run.output.data(), run.output.size());
        ASSERT_EQ(lua_pcall(lua.L, 1, 1, 0), LUA_OK) << lua_tostring(lua.L, -1) << "\n" << run.output;
        EXPECT_EQ(std::string(lua_tostring(lua.L, -1)), c.expected) << run.output;
    }
}

}  // namespace
