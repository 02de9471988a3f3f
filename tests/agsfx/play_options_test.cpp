// The command line of play, --watch and --timeout: every bad value is
// refused with a message naming it and exit 2, before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"

namespace {

using namespace pgfx::testing;

// Gives agsfx one faulty command line after another and checks the exit code, the start of the
// message and that the usage text comes with it. The checks are all EXPECTs, so one wrong message
// does not hide the others.
TEST(AgsfxPlayOptions, BadValuesExitWith2AndSayWhatIsWrong) {
    // Values sit just outside the limits, such as 0 and 17 for 1 to 16, or 0.99 and 1000.01 for 1
    // to 1000. Others start like a number but do not end as one, such as 2x and 5s. The size 0x10
    // is a width of 0 and a height of 10, refused for the 0. Two rows spell out play's whole
    // option list, so a new option of play must be added to both.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"play"}, "agsfx: play needs a scene file\n"},
        {{"play", "a.lua", "--zoom", "0"}, "agsfx: --zoom must be a whole number from 1 to 16, not '0'\n"},
        {{"play", "a.lua", "--zoom", "17"}, "agsfx: --zoom must be a whole number from 1 to 16, not '17'\n"},
        {{"play", "a.lua", "--zoom", "2x"}, "agsfx: --zoom must be a whole number from 1 to 16, not '2x'\n"},
        {{"play", "a.lua", "--zoom"}, "agsfx: --zoom needs a value\n"},
        {{"play", "a.lua", "--fps", "0"}, "agsfx: --fps must be a number from 1 to 1000, not '0'\n"},
        {{"run", "a.lua", "--fps", "1e-300"}, "agsfx: --fps must be a number from 1 to 1000, not '1e-300'\n"},
        {{"run", "a.lua", "--fps", "0.99"}, "agsfx: --fps must be a number from 1 to 1000, not '0.99'\n"},
        {{"play", "a.lua", "--fps", "1000.01"}, "agsfx: --fps must be a number from 1 to 1000, not '1000.01'\n"},
        {{"play", "a.lua", "--size", "0x10"},
         "agsfx: --size must be WIDTHxHEIGHT with each from 1 to 16384, not '0x10'\n"},
        {{"play", "a.lua", "--frames", "-1"}, "agsfx: --frames must be a whole number"},
        {{"play", "a.lua", "--frames", "2:5"}, "agsfx: play takes --frames N (the frames to play), not a range\n"},
        {{"play", "a.lua", "--out", "x"},
         "agsfx: '--out' is not an option of play (--size, --fps, --zoom, --frames, --exit, --render-to, --timeout, --driver, --gl, --engine, --filter, --plugin)\n"},
        {{"play", "a.lua", "--watch"},
         "agsfx: '--watch' is not an option of play (--size, --fps, --zoom, --frames, --exit, --render-to, --timeout, --driver, --gl, --engine, --filter, --plugin)\n"},
        {{"play", "a.lua", "b.lua"}, "agsfx: only one scene can be played, got 'a.lua' and 'b.lua'\n"},
        {{"run", "a.lua", "--exit"}, "agsfx: unknown option '--exit'\n"},
        {{"run", "a.lua", "--timeout", "0"},
         "agsfx: --timeout must be a number of seconds above 0, at most 1000000, not '0'\n"},
        {{"run", "a.lua", "--timeout", "-3"},
         "agsfx: --timeout must be a number of seconds above 0, at most 1000000, not '-3'\n"},
        {{"run", "a.lua", "--timeout", "nan"},
         "agsfx: --timeout must be a number of seconds above 0, at most 1000000, not 'nan'\n"},
        {{"run", "a.lua", "--timeout", "5s"},
         "agsfx: --timeout must be a number of seconds above 0, at most 1000000, not '5s'\n"},
        {{"run", "a.lua", "--timeout"}, "agsfx: --timeout needs a value\n"},
        {{"header", "--watch"}, "agsfx: '--watch' is not an option of header\n"},
    };
    // No a.lua is written here, so the refusals have to come from the command line alone, before
    // the scene is looked for.
    const ScratchFolder folder = ScratchFolderForTest();
    for (const auto& c : cases) {
        Outcome r = RunAgsfx(c.arguments, folder);
        EXPECT_EQ(r.exitCode, 2) << c.arguments.back();
        // rfind with position 0 matches only at the very start, so nothing may be printed ahead of
        // the message. What follows is free, which lets the row for --frames -1 stop before the
        // end of its sentence.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << "expected: " << c.message << "got: " << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

// Checks chosen words and not the whole text, so the help can be reworded as long as these stay.
TEST(AgsfxPlayOptions, HelpOfPlayListsItsKeysAndTheMainHelpNamesPlay) {
    const ScratchFolder folder = ScratchFolderForTest();
    // Help after a command is a success: exit 0 with the text on standard output, where the
    // refusals above use the error output.
    Outcome play = RunAgsfx({"play", "--help"}, folder);
    EXPECT_EQ(play.exitCode, 0);
    for (const char* word : {"Space", "Right", "R restart", "+ and -", "S save", "Esc", "--exit", "--zoom K"})
        EXPECT_NE(play.out.find(word), std::string::npos) << word;
    Outcome help = RunAgsfx({"--help"}, folder);
    for (const char* word : {"agsfx play SCENE.lua", "--watch", "--timeout SECONDS"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

}  // namespace
