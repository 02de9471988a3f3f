// agsfx header, about and functions, and how agsfx refuses bad command lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "plugin/script_table.h"

namespace {

using namespace pgfx::testing;

TEST(AgsfxCommands, HeaderIsTheRegisteredHeaderByteForByte) {
    // The temporary scratch folder lives until this whole statement ends, so it outlasts the child
    // process that runs in it.
    Outcome r = RunAgsfx({"header"}, ScratchFolderForTest().path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Building the expected string from pointer and length compares that many bytes, where a plain
    // C string would end at the first zero byte.
    EXPECT_EQ(r.out, std::string(pgfx::ScriptHeader(), pgfx::ScriptHeaderLength()));
    EXPECT_EQ(r.out.size(), 6620u);
    // 78 declarations, each ending in CR LF, then one empty line; no bare LF.
    size_t crlf = 0;
    // The search resumes two characters on, just past the pair it found, so each line end counts
    // once.
    for (size_t at = r.out.find("\r\n"); at != std::string::npos; at = r.out.find("\r\n", at + 2)) ++crlf;
    EXPECT_EQ(crlf, 79u);
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "\r\n\r\n");
    size_t lf = 0;
    for (char c : r.out) lf += c == '\n';
    // Each CR LF pair holds one LF, so equal totals mean that no LF stands without its CR.
    EXPECT_EQ(lf, crlf);
}

TEST(AgsfxCommands, FunctionsListsTheRegistrationsInOrderWithTheirDeclarations) {
    Outcome r = RunAgsfx({"functions"}, ScratchFolderForTest().path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    size_t i = 0;
    while (std::getline(lines, line)) {
        // This must stop the test, not just record a failure: one line too many would make the
        // next statement read past the end of kScriptFunctions.
        ASSERT_LT(i, pgfx::kScriptFunctionCount);
        // getline has taken off the LF, so a stray CR at the end of a line would fail this
        // comparison.
        EXPECT_EQ(line, std::string(pgfx::kScriptFunctions[i].name) + "\t" + pgfx::kScriptFunctions[i].declaration);
        ++i;
    }
    // The loop checks just the lines that were printed; without this count, a list cut short, or
    // no output at all, would pass.
    EXPECT_EQ(i, 78u);
}

TEST(AgsfxCommands, AboutPrintsTheAboutBoxCaptionAndTextAndTheVersion) {
    Outcome r = RunAgsfx({"about"}, ScratchFolderForTest().path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // PGFX_VERSION is joined to its neighbours as adjacent string literals, so it has to be
    // defined as a quoted string.
    EXPECT_EQ(r.out, "caption: About\ntext: Pellborn's VELT Graphics Library\nversion: " PGFX_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

TEST(AgsfxCommands, BadCommandLinesExitWith2AndSayWhatIsWrong) {
    // Each message is a fragment looked for anywhere in stderr. Some values are wrong by a detail:
    // "12x" starts as a number, and "0x480" has the right form but a width of 0.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"paly", "a.lua"}, "unknown command 'paly'"},
        {{"run"}, "run needs a scene file"},
        {{"run", "a.lua", "b.lua"}, "only one scene"},
        {{"run", "a.lua", "--frames", "0"}, "--frames must be a whole number"},
        {{"run", "a.lua", "--frames", "12x"}, "--frames must be a whole number"},
        {{"run", "a.lua", "--size", "640"}, "--size must be WIDTHxHEIGHT"},
        {{"run", "a.lua", "--size", "0x480"}, "--size must be WIDTHxHEIGHT"},
        {{"run", "a.lua", "--fps", "-5"}, "--fps must be a number from 1 to 1000"},
        {{"run", "a.lua", "--every", "0"}, "--every must be a whole number"},
        {{"run", "a.lua", "--render-to", "texture"}, "--render-to must be backbuffer, native or screen"},
        {{"run", "a.lua", "--render-to"}, "--render-to needs a value"},
        {{"run", "a.lua", "--threads", "0"}, "--threads must be a whole number from 1 to 256"},
        {{"run", "a.lua", "--threads", "many"}, "--threads must be a whole number from 1 to 256"},
        {{"run", "a.lua", "--out"}, "--out needs a value"},
        {{"run", "a.lua", "--loud"}, "unknown option '--loud'"},
        {{"header", "--sheet"}, "'--sheet' is not an option of header"},
    };
    for (const auto& c : cases) {
        Outcome r = RunAgsfx(c.arguments, ScratchFolderForTest().path());
        // The message labels a failure here, as it tells which row of the table was running.
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
}

// Four ways to fail, in order: no such file, a file that is no library, a directory, and a library
// without a needed export. The first three are given relative to the child's working folder, and
// the messages are expected to show them joined to it.
TEST(AgsfxCommands, APluginThatWillNotLoadOrLacksAnExportIsAnError) {
    const ScratchFolder folder = ScratchFolderForTest();
    WriteFile(folder / "garbage.so", "not a library");
    const std::string partial = PGFX_PARTIAL_PLUGIN_PATH;
    const struct {
        std::string plugin;
        std::string message;
    } cases[] = {
        {"missing.so", "cannot open plug-in " + (folder / "missing.so").string()},
        {"garbage.so", "cannot load plug-in " + (folder / "garbage.so").string()},
        {".", "cannot open plug-in " + (folder / ".").string() + ": is a directory"},
        {partial, "plug-in " + partial + " lacks the export AGS_EngineOnEvent"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"header", "run"}) {
            std::vector<std::string> arguments = {command};
            // Without a scene argument, run would stop with exit code 2 before the plug-in
            // mattered. The test never creates scene.lua, so the plug-in's error has to be the one
            // reported.
            if (std::string(command) == "run") arguments.push_back("scene.lua");
            arguments.insert(arguments.end(), {"--plugin", c.plugin});
            Outcome r = RunAgsfx(arguments, folder);
            // A plug-in that fails gives 1, which keeps it apart from the 2 of a bad command line.
            EXPECT_EQ(r.exitCode, 1) << command << " " << c.plugin;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

}  // namespace
