// Images as the tools and tests handle them: ARGB words, row by row. Loading
// any format stb_image reads, writing PNG, and comparing with a tolerance.
// Every function here may be called from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pgfx::image {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // width * height words, alpha in the top byte

    std::uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Loads a PNG, BMP, JPG, TGA or DDS file (the formats image_decode.h reads). On failure returns false and says why in
// *error (when given). Never crashes on any file.
bool LoadImageFile(const std::string& path, Image& out, std::string* error = nullptr);

// Writes a PNG, first to a temporary name in the same folder and then renamed,
// so that no half-written file is left behind.
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr);

struct Comparison {
    bool same = true;            // every compared pixel within tolerance
    int differingPixels = 0;
    int largestDifference = 0;   // largest per-channel difference seen
    std::string problem;         // why the images could not be compared, or empty
};

// Compares two images of the same size channel by channel. `tolerance` is the
// largest per-channel difference accepted. `ignore`, when not empty, marks
// pixels (nonzero) to leave out, such as those on primitive edges; it holds
// one entry per pixel, row by row. Images of different sizes, a malformed
// image or an ignore mask of the wrong length compare as not the same, with
// the reason in `problem`.
Comparison Compare(const Image& expected, const Image& actual, int tolerance,
                   const std::vector<std::uint8_t>& ignore = {});

// On a failed comparison a test writes expected, actual and difference images
// side by side: <stem>.expected.png, <stem>.actual.png, <stem>.diff.png.
// The difference image shows matching pixels as a dim grey copy of the
// expected image and differing ones in red, amplified so that a difference
// of a few levels is plainly visible; pixels that only one image has (sizes
// differ) are yellow.
void WriteComparisonImages(const std::string& stem, const Image& expected, const Image& actual);

}  // namespace pgfx::image
