// Decoding image files into ARGB words, shared by the D3DX stand-in and the
// tools. One set of rules for every caller: the file is read whole (with a
// size cap), its format is found from its first bytes, its declared size is
// checked before anything is decoded, and truncated data is an error rather
// than zero-filled pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace pgfx::image {

// Largest image accepted: per side and in total. Checked against the header
// before any pixel memory is allocated. D3DX reads TGA files as wide as the
// format allows (65535), scaling what the device cannot take.
constexpr int kMaxImageSide = 65535;
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;
// Largest file read: a raw 2^26-pixel image of 4 bytes per pixel plus room
// for headers and metadata.
constexpr std::size_t kMaxImageFileBytes = (std::size_t{1} << 28) + (std::size_t{1} << 20);

enum class FileFormat { Bmp, Jpg, Tga, Png, Dds };

// What the file stores per pixel, which decides the reported formats:
// Grey (8-bit luminance), Rgb (colour without alpha), Argb (alpha present,
// including grey with alpha and PNG transparency chunks).
enum class PixelLayout { Grey, Rgb, Argb };

struct DecodedImage {
    Image image;  // always ARGB words; alpha is 255 for Grey and Rgb
    FileFormat format = FileFormat::Bmp;
    PixelLayout layout = PixelLayout::Rgb;
};

// Reads a whole regular file. Fails (with a reason) for a missing or
// unreadable file, a directory, an empty file or one above kMaxImageFileBytes.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error);

// Decodes PNG, BMP, JPG, TGA or DDS (RGB texels or DXT blocks) data held in memory.
bool DecodeImage(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error);

// ReadFileBytes then DecodeImage.
bool LoadAndDecode(const std::string& path, DecodedImage& out, std::string* error);

// Whether a declared size is within kMaxImageSide and kMaxImagePixels.
bool ImageSizeAllowed(std::int64_t width, std::int64_t height);

}  // namespace pgfx::image
