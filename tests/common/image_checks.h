// Comparing rendered frames with what a test expects, or with the golden
// images under tests/golden/, and leaving expected, actual and difference
// images under the build tree when they differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace pgfx::testing {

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
