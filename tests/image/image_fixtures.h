// Writers for small image files in every variant the loader reads, so that
// tests make their fixtures at run time (TGA files come from
// common/tga_writer.h), plus a temporary folder that removes itself.
#pragma once

#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../common/scratch_folder.h"
#include "../common/tga_writer.h"
#include "image/image.h"

namespace pgfx::testing {

using Bytes = std::vector<std::uint8_t>;

// A 4x3 picture whose every texel differs, with alpha varying too, and with
// two equal neighbours per row so that run-length packets of both kinds
// (and one crossing a row end) appear.
inline image::Image PatternImage(bool withAlpha = true) {
    image::Image image;
    image.width = 4;
    image.height = 3;
    const std::uint32_t rows[3][4] = {
        {0x80FF0000u, 0x80FF0000u, 0xFF00FF00u, 0x400000FFu},
        {0x400000FFu, 0xC0123456u, 0x10ABCDEFu, 0x10ABCDEFu},
        {0xFF000000u, 0x00FFFFFFu, 0x7F7F7F7Fu, 0x7F7F7F7Fu},
    };
    for (const auto& row : rows)
        for (std::uint32_t c : row) image.argb.push_back(withAlpha ? c : (c | 0xFF000000u));
    return image;
}

// The grey equivalent: each texel's red channel as luminance.
inline image::Image GreyOf(const image::Image& image) {
    image::Image grey = image;
    for (std::uint32_t& c : grey.argb) c = 0xFF000000u | ((c >> 16) & 0xFFu) * 0x010101u;
    return grey;
}

// PNG, BMP and JPG through stb_image_write, with `components` channels
// (1 grey, 3 RGB, 4 RGBA) taken from the ARGB words.
enum class StbFormat { Png, Bmp, Jpg };

inline Bytes MakeWithStb(const image::Image& image, StbFormat format, int components) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t c : image.argb) {
        const std::uint8_t r = static_cast<std::uint8_t>(c >> 16), g = static_cast<std::uint8_t>(c >> 8),
                           b = static_cast<std::uint8_t>(c), a = static_cast<std::uint8_t>(c >> 24);
        if (components == 1) {
            pixels.push_back(r);
        } else {
            pixels.insert(pixels.end(), {r, g, b});
            if (components == 4) pixels.push_back(a);
        }
    }
    Bytes out;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    const int w = image.width, h = image.height;
    switch (format) {
    case StbFormat::Png: stbi_write_png_to_func(append, &out, w, h, components, pixels.data(), w * components); break;
    case StbFormat::Bmp: stbi_write_bmp_to_func(append, &out, w, h, components, pixels.data()); break;
    case StbFormat::Jpg: stbi_write_jpg_to_func(append, &out, w, h, components, pixels.data(), 100); break;
    }
    return out;
}

// A PNG built chunk by chunk, for headers and chunk lengths that no encoder writes.
inline void AppendPngChunk(Bytes& png, const char* type, const Bytes& body, std::uint32_t declaredLength) {
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    be32(declaredLength);
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&](std::uint8_t byte) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    };
    for (int i = 0; i < 4; ++i) feed(static_cast<std::uint8_t>(type[i]));
    for (std::uint8_t byte : body) feed(byte);
    be32(crc ^ 0xFFFFFFFFu);
}

inline Bytes PngSignature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

inline Bytes PngHeaderBody(std::uint32_t width, std::uint32_t height, std::uint8_t colourType = 6) {
    Bytes body;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<std::uint8_t>(v >> shift));
    body.insert(body.end(), {8, colourType, 0, 0, 0});
    return body;
}

// A BMP header (24-bit, uncompressed) declaring any size, with no pixels.
inline Bytes BmpHeaderOnly(std::int32_t width, std::int32_t height) {
    Bytes out(54, 0);
    auto le32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    le32(2, 54);
    le32(10, 54);
    le32(14, 40);
    le32(18, static_cast<std::uint32_t>(width));
    le32(22, static_cast<std::uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    return out;
}

// The image tests' scratch folders.
using TempDir = ScratchFolder;

}  // namespace pgfx::testing
