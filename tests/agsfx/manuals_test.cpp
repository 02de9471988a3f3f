// The manuals say what the built programs do: the function reference of
// docs/reference.md declares what the plug-in really registers (the
// declarations of `agsfx functions`, in order, and the same lines as the
// header the editor receives), docs/agsfx.md names every option of
// `agsfx --help`, and the README's first effect is the example that
// examples/first_effect.lua plays (which the diagnostics tests run).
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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(Manual, FunctionReferenceDeclaresTheRegisteredFunctionsAndTheHeader) {
    std::string manual = ReadFile(std::string(PGFX_SOURCE_DIR) + "/docs/reference.md");
    size_t begin = manual.find("<!-- functions:begin -->"), end = manual.find("<!-- functions:end -->");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> documented;
    for (const std::string& line : Lines(manual.substr(begin, end - begin)))
        if (line.rfind("import ", 0) == 0) documented.push_back(line);

    Outcome functions = RunAgsfx({"functions"}, ScratchFolderForTest().path());
    ASSERT_EQ(functions.exitCode, 0) << functions.err;
    std::vector<std::string> registered;
    for (const std::string& line : Lines(functions.out)) registered.push_back(line.substr(line.find('\t') + 1));
    EXPECT_EQ(documented, registered) << "run scripts/docs.sh to regenerate the section";

    Outcome header = RunAgsfx({"header"}, ScratchFolderForTest().path());
    ASSERT_EQ(header.exitCode, 0) << header.err;
    std::vector<std::string> declared;
    for (const std::string& line : Lines(header.out))
        if (!line.empty()) declared.push_back(line);
    std::sort(declared.begin(), declared.end());
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(documented, declared);
}

}  // namespace

namespace {

// Every option that `agsfx --help` names is in agsfx's manual too.
TEST(AgsfxManual, NamesEveryOptionThatHelpNames) {
    Outcome help = RunAgsfx({"--help"}, ScratchFolderForTest().path());
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::string manual = ReadFile(std::string(PGFX_SOURCE_DIR) + "/docs/agsfx.md");
    int named = 0;
    for (size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        size_t end = help.out.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        std::string option = help.out.substr(at, end - at);
        if (option.size() < 3) continue;
        ++named;
        bool found = false;
        for (size_t r = manual.find(option); r != std::string::npos && !found; r = manual.find(option, r + 1)) {
            char next = r + option.size() < manual.size() ? manual[r + option.size()] : ' ';
            found = !(std::islower(static_cast<unsigned char>(next)) || next == '-');
        }
        EXPECT_TRUE(found) << option << " is in --help but not in docs/agsfx.md";
    }
    EXPECT_GT(named, 10);
}

}  // namespace

namespace {

TEST(Readme, FirstEffectIsTheExampleScene) {
    const std::string readme = ReadFile(std::string(PGFX_SOURCE_DIR) + "/README.md");
    const std::string scene = ReadFile(std::string(PGFX_SOURCE_DIR) + "/examples/first_effect.lua");
    const size_t begin = readme.find("```lua\n-- A first effect");
    ASSERT_NE(begin, std::string::npos) << "the README shows no first effect";
    const size_t start = readme.find('\n', begin) + 1;
    const size_t end = readme.find("```", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(readme.substr(start, end - start), scene) << "the README's first effect differs from examples/first_effect.lua";
}

}  // namespace
