/*
 * Runs the agsfx program through the shell and hands tests its exit code and printed text, with
 * helpers for the files around such a run. RunAgsfx quotes its words, sends both output streams to
 * files in the working folder, reads them back through ReadFile and deletes them. FreshFolder
 * names its folder after the running test, so it needs a test in progress.
 */
#include "agsfx_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace agsfx_test {

namespace fs = std::filesystem;

namespace {

// A quote inside the text closes the string, adds an escaped quote and reopens it, so a'b becomes
// 'a'\''b' and the shell expands nothing.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

Outcome RunAgsfx(const std::vector<std::string>& arguments, const fs::path& where) {
    fs::path out = where / ".agsfx_stdout", err = where / ".agsfx_stderr";
    std::string command = "cd " + Quote(where.string()) + " && " + Quote(PGFX_AGSFX_PATH);
    for (const std::string& a : arguments) command += " " + Quote(a);
    // The shell opens these paths after the cd, so `where` has to be absolute.
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
    int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return outcome;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

fs::path FreshFolder(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + "_" + tag;
    // Parameterised test names hold slashes, which would nest folders.
    for (char& c : name)
        if (c == '/') c = '_';
    fs::path folder = fs::path(::testing::TempDir()) / ("pgfx_agsfx_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void CopyBuiltInTextures(const fs::path& folder) {
    fs::copy(fs::path(PGFX_SOURCE_DIR) / "examples" / "DATA", folder / "DATA", fs::copy_options::recursive);
}

}  // namespace agsfx_test
