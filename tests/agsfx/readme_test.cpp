// The README's script API section lists what the plug-in really registers:
// the declarations of `agsfx functions`, in order, and the same lines as the
// header the editor receives. Each is a list item linking to its entry in
// the manual: - [`import ...;`](docs/reference.md#name).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"

namespace {

using namespace pgfx::testing;

// Splits on newlines and drops one trailing carriage return, so a README saved with Windows line
// ends still compares equal to the program's output. Blank lines are kept; callers filter them
// where they matter.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Compares three lists of declarations as plain text: first README against `functions` with order,
// then README against `header` without it.
TEST(Readme, ScriptApiSectionMatchesTheRegisteredFunctionsAndTheHeader) {
    std::string readme = ReadFile(std::string(PGFX_SOURCE_DIR) + "/README.md");
    size_t begin = readme.find("<!-- api:begin -->"), end = readme.find("<!-- api:end -->");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> documented;
    // A list item counts only if it starts with the import prefix. Position 4 is just past "- [`",
    // so "- [`import int F();`](x)" yields "import int F();".
    for (const std::string& line : Lines(readme.substr(begin, end - begin)))
        if (line.rfind("- [`import ", 0) == 0) documented.push_back(line.substr(4, line.find('`', 4) - 4));

    Outcome functions = RunAgsfx({"functions"}, ScratchFolderForTest().path());
    ASSERT_EQ(functions.exitCode, 0) << functions.err;
    std::vector<std::string> registered;
    // Keeps what follows the first tab. A line without a tab stays whole, since npos + 1 wraps to
    // 0.
    for (const std::string& line : Lines(functions.out)) registered.push_back(line.substr(line.find('\t') + 1));
    EXPECT_EQ(documented, registered) << "run scripts/docs.sh to regenerate the section";

    Outcome header = RunAgsfx({"header"}, ScratchFolderForTest().path());
    ASSERT_EQ(header.exitCode, 0) << header.err;
    std::vector<std::string> declared;
    for (const std::string& line : Lines(header.out))
        if (!line.empty()) declared.push_back(line);
    // Sorting must come after the ordered comparison above. Duplicates survive it, so a
    // declaration listed twice on one side still fails.
    std::sort(declared.begin(), declared.end());
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(documented, declared);
}

}  // namespace

namespace {

// Every option that `agsfx --help` names is in the README too.
TEST(Readme, NamesEveryOptionThatHelpNames) {
    Outcome help = RunAgsfx({"--help"}, ScratchFolderForTest().path());
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::string readme = ReadFile(std::string(PGFX_SOURCE_DIR) + "/README.md");
    int named = 0;
    // An option runs from its two dashes through lower-case letters and hyphens; a bare "--" is
    // skipped below.
    for (size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        size_t end = help.out.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        std::string option = help.out.substr(at, end - at);
        if (option.size() < 3) continue;
        ++named;
        bool found = false;
        // Accepts only a whole name: "--out" is not found in "--output", so the search moves on to
        // the next occurrence.
        for (size_t r = readme.find(option); r != std::string::npos && !found; r = readme.find(option, r + 1)) {
            char next = r + option.size() < readme.size() ? readme[r + option.size()] : ' ';
            found = !(std::islower(static_cast<unsigned char>(next)) || next == '-');
        }
        EXPECT_TRUE(found) << option << " is in --help but not in the README";
    }
    // Without this, help text that names no options would pass the loop unchecked.
    EXPECT_GT(named, 10);
}

}  // namespace
