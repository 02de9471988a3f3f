/*
 * Turns the command line into an Options record, or into a message that says what is wrong with
 * it. ParseOptions settles the command first, because that decides which arguments are accepted,
 * then walks the rest from left to right with small helpers that check numbers. An option given
 * twice keeps its last value. After a failure the record may be partly filled.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace agsfx {

// Nothing ties this text to ParseOptions, so a new option has to be added in both.
const char* const kUsage =
    "usage:\n"
    "  agsfx run SCENE.lua [--out DIR] [--frames N] [--size WxH] [--fps F] [--plugin PATH]\n"
    "                      [--sheet] [--every K] [--record FILE]\n"
    "      plays the scene and writes DIR/frame_0000.png ... (default DIR: out/<scene name>);\n"
    "      --sheet adds DIR/sheet.png, --every K writes every K-th frame,\n"
    "      --record FILE writes what crossed between host and plug-in, for the Windows replay\n"
    "  agsfx header [--plugin PATH]     the script header the plug-in gives the editor\n"
    "  agsfx about [--plugin PATH]      the plug-in's about box\n"
    "  agsfx functions [--plugin PATH]  the registered functions and their declarations\n";

namespace {

// The whole text must be the number: for "12x" strtol stops at the x and *end is not zero. The
// range is tested while the value is still a long, so the cast to int cannot cut it short. `out`
// changes only on success.
bool WholeNumber(const char* text, long low, long high, int& out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (errno || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because "480x2" is
// no number. The width may already be set when the height fails, so callers pass locals.
bool Size(const char* text, int& width, int& height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, x);
    return WholeNumber(w.c_str(), 1, 16384, width) && WholeNumber(x + 1, 1, 16384, height);
}

bool Rate(const char* text, double& out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // Written as a negated range so that "nan", which strtod accepts, fails too: comparisons with
    // it are false.
    if (errno || *end || !(value > 0.0 && value <= 1000.0)) return false;
    out = value;
    return true;
}

// The result is false in every case, so a caller can set the message and fail in one return
// statement.
bool Bad(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    if (argc < 2) {
        error = "no command given";
        return false;
    }
    std::string command = argv[1];
    if (command == "run") options.command = Command::Run;
    else if (command == "header") options.command = Command::Header;
    else if (command == "about") options.command = Command::About;
    else if (command == "functions") options.command = Command::Functions;
    else if (command == "--help" || command == "-h" || command == "help") {
        // Returns before the loop, so whatever follows a request for help is ignored.
        options.command = Command::Help;
        return true;
    } else {
        error = "unknown command '" + command + "'";
        return false;
    }

    bool run = options.command == Command::Run;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option: with --frames at index 2 the value is argv[3], and the loop goes on at 4.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        // Tested ahead of the check for run, since every command that reaches this loop takes
        // --plugin.
        if (arg == "--plugin") {
            if (!value(v)) return false;
            if (!*v) return Bad(error, "--plugin needs a path");
            options.plugin = v;
        } else if (!run) {
            // Stops everything but --plugin for the other commands, a scene name included, so the
            // branches below serve run alone.
            error = "'" + arg + "' is not an option of " + command;
            return false;
        } else if (arg == "--out") {
            if (!value(v)) return false;
            if (!*v) return Bad(error, "--out needs a folder");
            options.out = v;
        } else if (arg == "--record") {
            if (!value(v)) return false;
            if (!*v) return Bad(error, "--record needs a file name");
            options.record = v;
        } else if (arg == "--frames") {
            int n;
            if (!value(v)) return false;
            if (!WholeNumber(v, 1, 1000000, n)) return Bad(error, "--frames must be a whole number from 1 to 1000000, not '" + std::string(v) + "'");
            options.frames = n;
        } else if (arg == "--every") {
            int n;
            if (!value(v)) return false;
            if (!WholeNumber(v, 1, 1000000, n)) return Bad(error, "--every must be a whole number of at least 1, not '" + std::string(v) + "'");
            options.every = n;
        } else if (arg == "--size") {
            int w, h;
            if (!value(v)) return false;
            if (!Size(v, w, h)) return Bad(error, "--size must be WIDTHxHEIGHT with each from 1 to 16384, not '" + std::string(v) + "'");
            options.width = w;
            options.height = h;
        } else if (arg == "--fps") {
            double f;
            if (!value(v)) return false;
            if (!Rate(v, f)) return Bad(error, "--fps must be a number above 0, at most 1000, not '" + std::string(v) + "'");
            options.fps = f;
        } else if (arg == "--sheet") {
            options.sheet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Comes before the scene branch, so a scene whose name starts with a dash has to be
            // given as ./-name.
            error = "unknown option '" + arg + "'";
            return false;
        } else if (options.scene.empty()) {
            // An empty argument leaves the scene empty and is caught after the loop as a missing
            // scene.
            options.scene = arg;
        } else {
            error = "only one scene can be played, got '" + options.scene + "' and '" + arg + "'";
            return false;
        }
    }
    if (run && options.scene.empty()) {
        error = "run needs a scene file";
        return false;
    }
    return true;
}

}  // namespace agsfx
