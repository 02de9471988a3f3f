// TGA files for test fixtures: every variant the loader reads, built in
// memory, and the plain 32-bit top-left-origin file that most tests write as
// a texture. Needs nothing of GoogleTest, so benchmarks and the fuzzer's
// seed writer can use it too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/image.h"

namespace pgfx::testing {

struct TgaOptions {
    int bits = 32;  // 8 (grey, takes the red channel), 24 or 32
    bool rle = false;
    bool topDown = false;
    bool rightToLeft = false;
};

inline std::vector<std::uint8_t> MakeTga(const image::Image& image, const TgaOptions& o) {
    const int bpp = o.bits / 8;
    std::vector<std::uint8_t> out(18, 0);
    out[2] = static_cast<std::uint8_t>((o.bits == 8 ? 3 : 2) + (o.rle ? 8 : 0));
    out[12] = static_cast<std::uint8_t>(image.width);
    out[13] = static_cast<std::uint8_t>(image.width >> 8);
    out[14] = static_cast<std::uint8_t>(image.height);
    out[15] = static_cast<std::uint8_t>(image.height >> 8);
    out[16] = static_cast<std::uint8_t>(o.bits);
    out[17] = static_cast<std::uint8_t>((o.bits == 32 ? 8 : 0) | (o.rightToLeft ? 0x10 : 0) | (o.topDown ? 0x20 : 0));

    // Pixels in file order.
    std::vector<std::uint32_t> stream;
    for (int row = 0; row < image.height; ++row) {
        const int y = o.topDown ? row : image.height - 1 - row;
        for (int col = 0; col < image.width; ++col) {
            const int x = o.rightToLeft ? image.width - 1 - col : col;
            stream.push_back(image.at(x, y));
        }
    }
    auto put = [&](std::uint32_t c) {
        if (bpp == 1) {
            out.push_back(static_cast<std::uint8_t>(c >> 16));
            return;
        }
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        if (bpp == 4) out.push_back(static_cast<std::uint8_t>(c >> 24));
    };
    if (!o.rle) {
        for (std::uint32_t c : stream) put(c);
        return out;
    }
    // Runs of equal pixels become run packets, everything else raw packets
    // of one pixel; packets run on across row ends.
    for (std::size_t i = 0; i < stream.size();) {
        std::size_t run = 1;
        while (i + run < stream.size() && run < 128 && stream[i + run] == stream[i]) ++run;
        if (run > 1) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            put(stream[i]);
        } else {
            out.push_back(0);
            put(stream[i]);
        }
        i += run;
    }
    return out;
}

// Writes an uncompressed 32-bit top-left-origin TGA of `argb` (width x height
// words, row by row). Returns false when the file cannot be written.
[[nodiscard]] inline bool WriteTga(const std::filesystem::path& path, int width, int height,
                                   const std::vector<std::uint32_t>& argb) {
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.argb = argb;
    const std::vector<std::uint8_t> bytes = MakeTga(picture, {32, false, true, false});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace pgfx::testing
