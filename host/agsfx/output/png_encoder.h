// PNG files of frames, made for speed: opaque 8-bit RGB (a frame's alpha
// is never seen) or, for baked effects, 8-bit RGBA, every row with the Up filter, and libdeflate's fastest
// level behind stb_image_write's PNG framing (on Windows, without
// libdeflate, stb_image_write's own deflate at a low level). Measured on the campfire's
// 640x480 frames on one core, this takes about a tenth of stb_image_write's
// own deflate with adaptive filters, for files about two thirds the size.
// The same pixels always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace agsfx {

// Encodes width x height ARGB words (alpha ignored) as a PNG into `png`.
bool EncodeOpaquePng(const std::uint32_t* argb, int width, int height, std::vector<std::uint8_t>& png,
                     std::string* error);

// The same with the words' alpha kept, as 8-bit RGBA (straight alpha: the
// colour is not multiplied by it), for images that are drawn over others.
bool EncodeAlphaPng(const std::uint32_t* argb, int width, int height, std::vector<std::uint8_t>& png,
                    std::string* error);

// Writes `bytes` to a temporary name in the same folder and renames it over
// `path`, so that a reader never sees a half-written file.
bool WriteFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

// Both of the above.
bool WriteOpaquePng(const std::string& path, const std::uint32_t* argb, int width, int height, std::string* error);
bool WriteAlphaPng(const std::string& path, const std::uint32_t* argb, int width, int height, std::string* error);

}  // namespace agsfx
