// Comparing rendered frames with what a test expects, or with the golden
// images under tests/golden/, and leaving expected, actual and difference
// images under the build tree when they differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace pgfx::testing {

// A width x height image whose pixel (x, y) is pixel(x, y), A8R8G8B8.
template <class Pixel>
image::Image ImageOf(int width, int height, Pixel pixel) {
    image::Image result;
    result.width = width;
    result.height = height;
    result.argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) result.argb.push_back(pixel(x, y));
    return result;
}

// Fails the running test unless `actual` has the size of `expected` and every
// pixel not marked in `ignore` (one entry per pixel; empty: none) is within
// `tolerance` in each channel. On a difference it writes
// <name>.expected.png, <name>.actual.png and <name>.diff.png into
// TestOutputFolder() and says so.
void ExpectSameImage(const image::Image& expected, const image::Image& actual, const std::string& name,
                     int tolerance, const std::vector<std::uint8_t>& ignore = {});

// The same against tests/golden/<golden>, read as opaque (frames are compared
// without their alpha). With PGFX_UPDATE_GOLDEN=1 in the environment it
// writes `actual` as the golden image instead of comparing.
void ExpectMatchesGolden(const image::Image& actual, const std::string& golden, int tolerance,
                         const std::vector<std::uint8_t>& ignore = {});

}  // namespace pgfx::testing
