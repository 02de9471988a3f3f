// Runs build/agsfx in a child process and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace agsfx_test {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs agsfx with `arguments` in the folder `where`.
Outcome RunAgsfx(const std::vector<std::string>& arguments, const std::filesystem::path& where);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// A fresh, empty folder for the running test.
std::filesystem::path FreshFolder(const std::string& tag);

// Copies the examples' DATA folder (the six built-in textures) into `folder`.
void CopyBuiltInTextures(const std::filesystem::path& folder);

}  // namespace agsfx_test
