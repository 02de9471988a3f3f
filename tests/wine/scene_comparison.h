// What the Wine checks share: the test textures the scenes under scenes/
// use, and how a scene's frames from Linux (our software device) and from
// Windows under Wine (Wine's Direct3D 9) are held to each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"

namespace pgfx::winecheck {

// Per-channel tolerance. Neither a real driver nor our device is exact to the
// last bit in filtering and blending: where a pixel mixes four texels the two
// differ by a level or two, and where translucent particles or fade layers lie
// over each other each layer adds its own rounding (the largest seen is 4, in
// the plain fade's ramp). Differences beyond this are faults.
constexpr int kTolerance = 5;

// Writes the textures the scenes under scenes/ load into `folder`.
void WriteTestTextures(const std::filesystem::path& folder);

// The player sees no alpha: agsfx writes its frames opaque, and so the Wine
// frames are compared the same way.
void MakeOpaque(image::Image& image);

// Pixels on primitive edges, for scenes with turned quads (scene_comparison.cpp
// says which are left out).
std::vector<std::uint8_t> EdgeMask(const image::Image& reference, const image::Image& wine, int tolerance,
                                   int stretch);

// The largest difference of the four channels.
int ChannelDifference(std::uint32_t a, std::uint32_t b);

struct SceneResult {
    int frames = 0;
    int largestDifference = 0;
    long long leftOut = 0;         // pixels on turned edges, not compared
    long long leftOutDiffering = 0;  // of those, the ones beyond the tolerance
    std::vector<std::string> failures;  // one line per failing frame
};

// Compares every frame <work>/linux/*.png with <work>/wine/ of the same
// name, within kTolerance, leaving out turned edges when asked (`stretch`:
// back-buffer pixels per pixel of the target the plug-in drew into). A
// failing frame writes its comparison images under <work>/diff/.
SceneResult CompareFrames(const std::filesystem::path& work, bool leaveOutEdges, int stretch);

}  // namespace pgfx::winecheck
