// Runs build/agsfx in a child process and collects what it printed, and
// plays a scene with it and reads back the frames it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"

namespace pgfx::testing {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs agsfx with `arguments` in the folder `where`.
Outcome RunAgsfx(const std::vector<std::string>& arguments, const std::filesystem::path& where);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// The six textures the plug-in loads when the device arrives, as
// DATA/TEXTURES/TGA/<name>.tga next to the scene.
inline constexpr const char* kBuiltInTextures[] = {"WarehouseHoleOverlay", "Smoke", "RainParticle",
                                                   "gradient", "gradient2", "Dust"};

// Copies the examples' DATA folder (the six built-in textures) into `folder`.
void CopyBuiltInTextures(const std::filesystem::path& folder);

enum class Warnings { Allowed, Fail };

// Plays <folder>/scene.lua for `frames` frames, with `options` added to the
// command line (--size, --fps), into <folder>/frames, and returns the frames
// made opaque: the blends change the back buffer's alpha too, which the
// player never sees. A failed run, a missing frame and, with Warnings::Fail,
// a warning are failures of the running test.
std::vector<image::Image> PlayScene(const std::filesystem::path& folder, int frames,
                                    const std::vector<std::string>& options, Warnings warnings);

// The thread counts the software device is checked at: one (no worker at
// all), two, three, and more than there are bands in a small target.
inline constexpr int kDrawThreadCounts[] = {1, 2, 3, 16};

// PlayScene with --threads N for each of kDrawThreadCounts: the frames must
// be the same bit for bit at every count. Returns those of the first.
std::vector<image::Image> PlaySceneOnEveryThreadCount(const std::filesystem::path& folder, int frames,
                                                      const std::vector<std::string>& options, Warnings warnings);

}  // namespace pgfx::testing
