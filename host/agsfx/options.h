// agsfx's command line.
#pragma once

#include <optional>
#include <string>

namespace agsfx {

enum class Command { Run, Header, About, Functions, Help };

struct Options {
    Command command = Command::Help;
    std::string plugin;  // --plugin; empty: the one beside agsfx
    // run
    std::string scene;
    std::string out;     // --out; empty: out/<scene name>
    std::optional<int> frames;
    std::optional<int> width, height;
    std::optional<double> fps;
    bool sheet = false;
    int every = 1;
    std::string record;  // --record FILE
};

extern const char* const kUsage;

// False with a message naming the bad option or value.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

}  // namespace agsfx
