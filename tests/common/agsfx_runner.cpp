/*
 * Plays scenes by running the agsfx program through the shell and reports what goes wrong to
 * googletest. A run leaves its output in two temporary files and its frames as numbered PNGs,
 * which are read back once the process has ended. Playing at several thread counts builds on
 * playing once, and that on the plain run, so a failed run shows up as a test failure and a
 * shorter list of frames.
 */
#include "common/agsfx_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pgfx::testing {

namespace fs = std::filesystem;

namespace {

// Makes one word for the shell. A single quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

Outcome RunAgsfx(const std::vector<std::string>& arguments, const fs::path& where) {
    Outcome outcome;
    // The shell opens these after its cd, while ReadFile opens them from this process's own
    // folder, so `where` has to be an absolute path.
    fs::path out = where / ".agsfx_stdout", err = where / ".agsfx_stderr";
    // The plug-in keeps its device buffers and tables until the process
    // ends, by design; a sanitizer build would report them as leaks.
    std::string command = "cd " + Quote(where.string()) +
                          " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                          Quote(PGFX_AGSFX_PATH);
    for (const std::string& a : arguments) command += " " + Quote(a);
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
    int status = std::system(command.c_str());
    // -1 also stands for a shell that could not be created or was ended by a signal.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return outcome;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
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

void CopyBuiltInTextures(const fs::path& folder) {
    // Without an overwrite option the copy throws when a file is already there, so a folder can be
    // filled once.
    fs::copy(fs::path(PGFX_SOURCE_DIR) / "examples" / "DATA", folder / "DATA", fs::copy_options::recursive);
}

std::vector<image::Image> PlayScene(const fs::path& folder, int frames, const std::vector<std::string>& options,
                                    Warnings warnings) {
    std::vector<std::string> arguments = {"run", "scene.lua", "--out", "frames", "--frames", std::to_string(frames)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const Outcome run = RunAgsfx(arguments, folder);
    std::vector<image::Image> images;
    if (run.exitCode != 0) {
        ADD_FAILURE() << "agsfx failed (exit " << run.exitCode << "):\n" << run.out << run.err;
        return images;
    }
    if (warnings == Warnings::Fail) {
        EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
    for (int k = 0; k < frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", k);
        image::Image frame;
        std::string error;
        if (!image::LoadImageFile((folder / "frames" / name).string(), frame, &error)) {
            ADD_FAILURE() << name << ": " << error;
            // Stopping here keeps images[k] equal to frame k for the caller.
            break;
        }
        for (std::uint32_t& p : frame.argb) p |= 0xFF000000u;
        images.push_back(std::move(frame));
    }
    return images;
}

std::vector<image::Image> PlaySceneOnEveryThreadCount(const fs::path& folder, int frames,
                                                      const std::vector<std::string>& options, Warnings warnings) {
    std::vector<image::Image> first;
    for (int threads : kDrawThreadCounts) {
        std::vector<std::string> withThreads = options;
        withThreads.insert(withThreads.end(), {"--threads", std::to_string(threads)});
        std::vector<image::Image> images = PlayScene(folder, frames, withThreads, warnings);
        // The first count's frames become the reference for the later ones.
        if (threads == kDrawThreadCounts[0]) {
            first = std::move(images);
            continue;
        }
        EXPECT_EQ(images.size(), first.size()) << threads << " threads";
        for (std::size_t k = 0; k < std::min(images.size(), first.size()); ++k)
            EXPECT_TRUE(images[k].argb == first[k].argb) << "frame " << k << " differs at " << threads << " threads";
    }
    return first;
}

}  // namespace pgfx::testing
