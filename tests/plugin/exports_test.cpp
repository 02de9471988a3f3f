/*
 * Checks the plug-in's entry points as the engine and the editor see them: the names and texts
 * they return, the script header, and the exact calls made into the host. Fake hosts log each call
 * with its slot, text, value and pointer, and the tests compare that log with what they expect.
 * The script function table serves as the measure for both the header and the registrations, while
 * a golden file checks the header on its own. Plug-in state is global and is reset around each
 * test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plugin/exports.h"
#include "plugin/fake_host.h"
#include "plugin/frame_state.h"
#include "plugin/script_table.h"

namespace {

using pgfx::testing::FakeEditor;
using pgfx::testing::FakeEngine;
using pgfx::testing::HostCall;

// Two different answers, so that a mix-up of the X and Y lookups shows.
int ViewportXAt12() { return 12; }
int ViewportYAt34() { return 34; }

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pgfx::testing::ResetFrameState();
        pgfx::win32::ClearMessageBoxes();
    }
    void TearDown() override {
        pgfx::testing::ResetFrameState();
        pgfx::win32::ClearMessageBoxes();
    }
};

// The header split at CR LF; a lone CR or LF would stay inside a line.
std::vector<std::string> HeaderLines() {
    std::vector<std::string> lines;
    const std::string text(pgfx::ScriptHeader(), pgfx::ScriptHeaderLength());
    std::size_t start = 0;
    // Each line runs up to its CR LF, and start moves two past it. A text with n line ends gives n
    // lines, the last one possibly empty, and start ends at the text's size if nothing trails.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// "import <type> <name>(...);" -> name
std::string DeclaredName(const std::string& line) {
    const std::size_t open = line.find('(');
    // The search runs backwards from the bracket, so blanks in the parameter list play no part. In
    // "import int Foo(int a);" the bracket is at 14 and the blank at 10, which leaves 3 characters
    // from 11: Foo.
    const std::size_t blank = line.rfind(' ', open);
    return line.substr(blank + 1, open - blank - 1);
}

TEST_F(ExportsTest, NameAboutBoxAndTheTrivialEntryPoints) {
    EXPECT_EQ(AGS_PluginV2(), 1);
    EXPECT_STREQ(AGS_GetPluginName(), "Pellborn's VELT Graphics Library.");
    char buffer[16] = {};
    EXPECT_EQ(AGS_EditorSaveGame(buffer, sizeof buffer), 0);
    AGS_EditorLoadGame(buffer, sizeof buffer);

    // Any address will do as the owner window: the test only wants it handed on to the message box
    // unchanged.
    int owner = 0;
    AGS_EditorProperties(&owner);
    ASSERT_EQ(pgfx::win32::MessageBoxCount(), 1);
    const pgfx::win32::MessageBoxRecord box = pgfx::win32::GetMessageBox(0);
    EXPECT_EQ(box.owner, &owner);
    EXPECT_STREQ(box.text, "Pellborn's VELT Graphics Library");
    EXPECT_STREQ(box.caption, "About");
    EXPECT_EQ(box.type, MB_ICONINFORMATION | MB_OK);
}

TEST_F(ExportsTest, HeaderIsTheTableWithLinesSevenAndEightSwapped) {
    EXPECT_EQ(pgfx::ScriptHeaderLength(), 6620u);
    // Equal lengths mean that no zero byte sits inside the text.
    EXPECT_EQ(std::strlen(pgfx::ScriptHeader()), 6620u);
    EXPECT_EQ(std::string(pgfx::ScriptHeader()).find_first_of("\t"), std::string::npos);

    const std::vector<std::string> lines = HeaderLines();
    ASSERT_EQ(lines.size(), 79u);
    EXPECT_EQ(lines.back(), "") << "the text ends in an empty line";

    EXPECT_EQ(DeclaredName(lines[6]), "VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour");
    EXPECT_EQ(DeclaredName(lines[7]), "VELT_GRAPHICS_FullScreenFadeIn_2");
    for (std::size_t i = 0; i < pgfx::kScriptFunctionCount; ++i) {
        // The header and the table differ in order at two places only: index 6 of the header is
        // entry 7 of the table and the other way round, while each other line keeps its index.
        const std::size_t registered = i == 6 ? 7 : i == 7 ? 6 : i;
        EXPECT_EQ(lines[i], pgfx::kScriptFunctions[registered].declaration) << "line " << i + 1;
        EXPECT_EQ(DeclaredName(lines[i]), pgfx::kScriptFunctions[registered].name) << "line " << i + 1;
        EXPECT_EQ(lines[i].rfind("import ", 0), 0u) << "line " << i + 1;
        EXPECT_EQ(lines[i].back(), ';') << "line " << i + 1;
        EXPECT_EQ(lines[i].find_first_of("\r\n"), std::string::npos) << "line " << i + 1;
    }
    // Compares addresses, not text; the editor test counts on this when it expects the same
    // pointer at shutdown.
    EXPECT_EQ(pgfx::ScriptHeader(), pgfx::ScriptHeader()) << "built once and kept";
}

// The header as the editor must receive it, kept as a file written by hand
// from the published list of declarations rather than from the code's table,
// so that a typo in a declaration cannot pass by changing both sides at once.
TEST_F(ExportsTest, HeaderMatchesTheGoldenFileByteForByte) {
    const std::filesystem::path golden = std::filesystem::path(PGFX_SOURCE_DIR) / "tests/plugin/script_header.golden";
    // Binary mode keeps the CR LF pairs as they are in the file.
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string actual(pgfx::ScriptHeader(), pgfx::ScriptHeaderLength());
    // A fatal check, as the loop below indexes both texts by the size of one.
    ASSERT_EQ(actual.size(), expected.size());
    // Stops at the first difference and shows 80 bytes from 40 before it: for byte 100, bytes 60
    // to 139.
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "first difference at byte " << i << ": ..."
                                          << actual.substr(i < 40 ? 0 : i - 40, 80) << "...";
}

TEST_F(ExportsTest, StartupRegistersEveryFunctionThenHooksEventsThenLooksUpTheViewport) {
    FakeEngine engine;
    // Entered before start-up, since the addresses are looked up during that call and the viewport
    // reads at the end go through them.
    engine.scriptFunctions["GetViewportX"] = reinterpret_cast<void*>(&ViewportXAt12);
    engine.scriptFunctions["GetViewportY"] = reinterpret_cast<void*>(&ViewportYAt34);
    AGS_EngineStartup(engine.Interface());

    // Every call, in order, through the slots the engine's table has here.
    std::vector<HostCall> expected;
    for (const pgfx::ScriptFunction& function : pgfx::kScriptFunctions)
        expected.push_back({pgfx::testing::kRegisterScriptFunctionSlot, function.name, 0, function.handler});
    // The hooks are expected in just this order, after the last registration and before the
    // viewport lookups.
    for (int event : {256, 8, 64, 4}) expected.push_back({pgfx::testing::kRequestEventHookSlot, "", event});
    expected.push_back({pgfx::testing::kGetScriptFunctionAddressSlot, "GetViewportX"});
    expected.push_back({pgfx::testing::kGetScriptFunctionAddressSlot, "GetViewportY"});

    ASSERT_EQ(engine.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(engine.calls[i].slot, expected[i].slot) << "call " << i;
        EXPECT_EQ(engine.calls[i].text, expected[i].text) << "call " << i;
        EXPECT_EQ(engine.calls[i].value, expected[i].value) << "call " << i;
        EXPECT_EQ(engine.calls[i].pointer, expected[i].pointer) << "call " << i;
    }

    std::set<std::string> names;
    for (const HostCall& call : engine.CallsTo(pgfx::testing::kRegisterScriptFunctionSlot)) {
        EXPECT_NE(call.pointer, nullptr) << call.text;
        names.insert(call.text);
    }
    EXPECT_EQ(names.size(), 78u) << "no name registered twice";

    EXPECT_EQ(pgfx::gPlugin.Engine, engine.Interface());
    EXPECT_EQ(pgfx::gPlugin.Started, 1);
    EXPECT_EQ(pgfx::ReadViewportX(), 12);
    EXPECT_EQ(pgfx::ReadViewportY(), 34);
}

TEST_F(ExportsTest, AnOldEngineIsToldSoAndStartupGoesOnIfAbortReturns) {
    // Interface version 2 is too old. The fake's abort returns, so start-up runs on, and the
    // registrations and hooks below show that it went the whole way.
    FakeEngine engine(2);
    AGS_EngineStartup(engine.Interface());
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls[0].slot, pgfx::testing::kAbortGameSlot);
    EXPECT_EQ(engine.calls[0].text, "Engine interface is too old, need newer version of AGS.");
    EXPECT_EQ(engine.CallsTo(pgfx::testing::kRegisterScriptFunctionSlot).size(), 78u);
    EXPECT_EQ(engine.CallsTo(pgfx::testing::kRequestEventHookSlot).size(), 4u);
    EXPECT_EQ(pgfx::gPlugin.Started, 1);

    // Version 3 marks the limit: 2 aborts above, 3 does not.
    FakeEngine current(3);
    AGS_EngineStartup(current.Interface());
    EXPECT_TRUE(current.CallsTo(pgfx::testing::kAbortGameSlot).empty());
}

TEST_F(ExportsTest, AnEngineWithoutViewportFunctionsReadsTheOrigin) {
    // No script functions are entered here, so both lookups find nothing, and the readers fall
    // back to 0 instead of calling through a null pointer.
    FakeEngine engine;
    AGS_EngineStartup(engine.Interface());
    EXPECT_EQ(pgfx::gHostViewport.X, nullptr);
    EXPECT_EQ(pgfx::gHostViewport.Y, nullptr);
    EXPECT_EQ(pgfx::ReadViewportX(), 0);
    EXPECT_EQ(pgfx::ReadViewportY(), 0);
}

TEST_F(ExportsTest, EngineShutdownClearsStartedOnly) {
    FakeEngine engine;
    AGS_EngineStartup(engine.Interface());
    // Drops the start-up calls, so the empty log at the end speaks for the shutdown alone.
    engine.calls.clear();
    AGS_EngineShutdown();
    EXPECT_EQ(pgfx::gPlugin.Started, 0);
    EXPECT_EQ(pgfx::gPlugin.Engine, engine.Interface());
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(ExportsTest, EditorRegistersTheHeaderAndUnregistersTheSameText) {
    FakeEditor editor;
    pgfx::gHandshake.ScriptBusy = 1;
    pgfx::gHandshake.DrawingBusy = 1;
    EXPECT_EQ(AGS_EditorStartup(editor.Interface()), 0);
    EXPECT_EQ(pgfx::gHandshake.ScriptBusy, 0);
    EXPECT_EQ(pgfx::gHandshake.DrawingBusy, 0);
    ASSERT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0].slot, pgfx::testing::kRegisterScriptHeaderSlot);
    EXPECT_EQ(editor.calls[0].pointer, pgfx::ScriptHeader());

    AGS_EditorShutdown();
    ASSERT_EQ(editor.calls.size(), 2u);
    EXPECT_EQ(editor.calls[1].slot, pgfx::testing::kUnregisterScriptHeaderSlot);
    EXPECT_EQ(editor.calls[1].pointer, editor.calls[0].pointer);
}

TEST_F(ExportsTest, AnEditorTooOldGetsNoHeaderAndItsShutdownDoesNothing) {
    // Interface version 0 is refused, and so is a null interface; with no editor held, the
    // shutdown has nobody to call.
    FakeEditor editor(0);
    pgfx::gHandshake.ScriptBusy = 1;
    EXPECT_EQ(AGS_EditorStartup(editor.Interface()), -1);
    EXPECT_EQ(AGS_EditorStartup(nullptr), -1);
    AGS_EditorShutdown();
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(pgfx::gHandshake.ScriptBusy, 1) << "a refused start-up touches nothing";
}

// Sequences of good (version 1) and refused (version 0, or no interface)
// start-ups and shutdowns: a refused start-up leaves the editor held by an
// earlier good one, so each shutdown unregisters from the editor that last
// registered the header, exactly once.
TEST_F(ExportsTest, ARefusedEditorStartupLeavesTheHeldEditorAsItWas) {
    struct Case {
        const char* steps;          // g: good start-up, r: refused, n: no interface, s: shutdown
        std::vector<int> firstCalls;  // the slots the first good editor saw, in order
        std::vector<int> secondCalls; // and the second
    };
    const int reg = pgfx::testing::kRegisterScriptHeaderSlot, unreg = pgfx::testing::kUnregisterScriptHeaderSlot;
    // Reading "grGs": g registers with the first editor, r changes nothing, G registers with the
    // second and takes its place, and s unregisters from the second alone, so the first sees one
    // call. In "grrss" the first shutdown lets the editor go, so the second s adds nothing.
    const Case cases[] = {
        {"gs", {reg, unreg}, {}},
        {"grs", {reg, unreg}, {}},
        {"gns", {reg, unreg}, {}},
        {"grrss", {reg, unreg}, {}},
        {"gsrs", {reg, unreg}, {}},
        {"rgs", {reg, unreg}, {}},
        {"grGs", {reg}, {reg, unreg}},
        {"gGrs", {reg}, {reg, unreg}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // The held editor is global, so it is cleared before each case to keep one sequence from
        // shaping the next.
        pgfx::gPlugin.Editor = nullptr;
        FakeEditor first, second, refused(0);
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
                case 'g': EXPECT_EQ(AGS_EditorStartup(first.Interface()), 0); break;
                case 'G': EXPECT_EQ(AGS_EditorStartup(second.Interface()), 0); break;
                case 'r': EXPECT_EQ(AGS_EditorStartup(refused.Interface()), -1); break;
                case 'n': EXPECT_EQ(AGS_EditorStartup(nullptr), -1); break;
                case 's': AGS_EditorShutdown(); break;
            }
        }
        std::vector<int> firstSlots, secondSlots;
        for (const auto& call : first.calls) {
            firstSlots.push_back(call.slot);
            EXPECT_EQ(call.pointer, pgfx::ScriptHeader());
        }
        for (const auto& call : second.calls) secondSlots.push_back(call.slot);
        EXPECT_EQ(firstSlots, c.firstCalls);
        EXPECT_EQ(secondSlots, c.secondCalls);
        EXPECT_TRUE(refused.calls.empty());
    }
}

}  // namespace
