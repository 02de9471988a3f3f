// Runs one of the build's tools in a child process and collects its exit
// status and what it printed on stdout and stderr together.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace pgfx::testing {

struct ToolOutcome {
    int exitCode = -1;
    std::string output;
};

inline std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline ToolOutcome RunTool(const std::string& tool, const std::vector<std::string>& arguments,
                           const std::filesystem::path& outputFile) {
    std::string command = ShellQuoted(tool);
    for (const std::string& a : arguments) command += " " + ShellQuoted(a);
    command += " >" + ShellQuoted(outputFile.string()) + " 2>&1";
    const int status = std::system(command.c_str());
    ToolOutcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outputFile);
    std::ostringstream text;
    text << in.rdbuf();
    outcome.output = text.str();
    return outcome;
}

}  // namespace pgfx::testing
