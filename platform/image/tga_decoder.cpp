/*
 * Turns TGA bytes held in memory into ARGB words with the top row first. The header is vetted
 * before anything else, and the accepted combination of type and depth fixes the bytes per pixel
 * and the reported layout. Pixels are then unpacked in file order into a temporary buffer, by way
 * of the colour map when they are indices. The caller's image is filled last, so a call that
 * returns false leaves it as it was.
 */
#include "image/tga_decoder.h"

#include <cstring>

namespace pgfx::image {
namespace {

constexpr std::size_t kHeaderBytes = 18;
constexpr std::uint8_t kRightToLeftBit = 0x10;
constexpr std::uint8_t kTopToBottomBit = 0x20;

// Builds the value from single bytes, so neither host byte order nor alignment matters: 0x40 0x01
// reads as 320.
unsigned ReadLe16(const std::uint8_t* p) { return p[0] | (p[1] << 8u); }

bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// Multi-byte pixels are stored blue first, then green, red and, with four bytes, alpha. Direct
// pixels and colour map entries both come through here, and the caller must already know that
// bytesPerPixel bytes are readable.
std::uint32_t PixelToArgb(const std::uint8_t* p, unsigned bytesPerPixel) {
    switch (bytesPerPixel) {
    case 1:
        // The multiplication copies the grey value into all three channels: 0x80 becomes
        // 0xFF808080.
        return 0xFF000000u | p[0] * 0x00010101u;
    case 2: {
        // A 16-bit colour map entry: an alpha bit and 5 bits a channel, each
        // widened to 8 bits by repeating its top bits.
        const unsigned v = p[0] | (p[1] << 8u);
        // Full scale stays full scale: 31 gives 248 | 7 = 255, where a bare shift would stop at
        // 248.
        auto widen = [](unsigned five) { return (five << 3) | (five >> 2); };
        return ((v & 0x8000u) ? 0xFF000000u : 0u) | widen((v >> 10) & 31u) << 16 | widen((v >> 5) & 31u) << 8 |
               widen(v & 31u);
    }
    case 3:
        return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    default:
        return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
}

}  // namespace

bool LooksLikeTga(const std::uint8_t* data, std::size_t size) {
    // DecodeTga relies on this check for its own header reads, which reach data[17].
    if (size < kHeaderBytes) return false;
    const std::uint8_t colourMapType = data[1];
    const std::uint8_t imageType = data[2];
    const std::uint8_t mapEntryBits = data[7];
    if (colourMapType > 1) return false;
    if (colourMapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
        return false;
    switch (imageType) {
    case 1: case 2: case 3: case 9: case 10: case 11:
        break;
    default:
        return false;
    }
    const std::uint8_t depth = data[16];
    // Wider than what DecodeTga can unpack: a depth of 15 passes here and is refused there with a
    // reason of its own.
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

bool DecodeTga(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
    if (!LooksLikeTga(data, size)) return Fail(error, "not a TGA file");
    const unsigned idLength = data[0];
    const unsigned colourMapType = data[1];
    const unsigned imageType = data[2];
    const unsigned mapLength = ReadLe16(data + 5);
    const unsigned mapEntryBits = data[7];
    const unsigned width = ReadLe16(data + 12);
    const unsigned height = ReadLe16(data + 14);
    const unsigned depth = data[16];
    const unsigned descriptor = data[17];

    const unsigned firstMapEntry = ReadLe16(data + 3);
    const bool rle = imageType >= 9;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so the low three bits name the
    // kind of pixel for both.
    const unsigned baseType = imageType & 7u;
    // D3DX refuses images stored right to left, so the stand-in does too.
    if ((descriptor & kRightToLeftBit) != 0) return Fail(error, "right-to-left TGA images are not read");
    if (width == 0 || height == 0) return Fail(error, "TGA header declares an empty image");
    if (!ImageSizeAllowed(width, height)) return Fail(error, "TGA header declares an image larger than allowed");

    unsigned bytesPerPixel = 0;
    PixelLayout layout = PixelLayout::Rgb;
    if (baseType == 2 && depth == 24) {
        bytesPerPixel = 3;
        layout = PixelLayout::Rgb;
    } else if (baseType == 2 && depth == 32) {
        bytesPerPixel = 4;
        layout = PixelLayout::Argb;
    } else if (baseType == 3 && depth == 8) {
        bytesPerPixel = 1;
        layout = PixelLayout::Grey;
    } else if (baseType == 1 && depth == 8 && colourMapType == 1 &&
               (mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32)) {
        bytesPerPixel = 1;  // an index into the colour map
        // 16-bit entries count as Argb because their top bit is carried into alpha.
        layout = mapEntryBits == 24 ? PixelLayout::Rgb : PixelLayout::Argb;
    } else {
        return Fail(error,
                    "unsupported TGA pixel depth (24 and 32-bit colour, 8-bit grey and 8-bit indices into a 16, "
                    "24 or 32-bit colour map are read)");
    }

    // Image ID, then a colour map that true-colour images may carry and never use.
    std::size_t offset = kHeaderBytes + idLength;
    const std::uint8_t* map = data + offset;
    // Rounded up to whole bytes, so that a 15-bit entry still takes two when the map is skipped.
    const unsigned mapEntryBytes = (mapEntryBits + 7) / 8;
    if (colourMapType == 1) offset += std::size_t{mapLength} * mapEntryBytes;
    // Passing this also proves that the whole colour map lies inside the data, which is why texel
    // checks only the index.
    if (offset > size) return Fail(error, "truncated TGA file");
    // Colour-mapped pixels are looked up as they are read: an index names
    // map entry index - first entry, which must be in the map.
    const bool mapped = baseType == 1;
    // texel can return only a colour, so it records a bad index here; the decode runs on with 0
    // for that pixel and fails after the loops.
    bool badIndex = false;
    auto texel = [&](const std::uint8_t* pixel) -> std::uint32_t {
        if (!mapped) return PixelToArgb(pixel, bytesPerPixel);
        const unsigned index = *pixel;
        // The first comparison must come first, as the subtraction is unsigned and would wrap.
        // With a first entry of 16 and 4 entries, indices 16 to 19 are valid.
        if (index < firstMapEntry || index - firstMapEntry >= mapLength) {
            badIndex = true;
            return 0;
        }
        return PixelToArgb(map + std::size_t{index - firstMapEntry} * mapEntryBytes, mapEntryBytes);
    };

    const std::size_t pixelCount = std::size_t{width} * height;
    const std::uint8_t* p = data + offset;
    const std::uint8_t* end = data + size;
    // A run packet covers at most 128 pixels: data shorter than that bound
    // cannot hold the image, and is refused before allocating for it.
    const std::size_t leastBytes = rle ? (pixelCount + 127) / 128 * (1 + bytesPerPixel) : pixelCount * bytesPerPixel;
    if (static_cast<std::size_t>(end - p) < leastBytes) return Fail(error, "truncated TGA pixel data");
    std::vector<std::uint32_t> stream(pixelCount);
    if (!rle) {
        if (static_cast<std::size_t>(end - p) / bytesPerPixel < pixelCount) return Fail(error, "truncated TGA pixel data");
        for (std::size_t i = 0; i < pixelCount; ++i, p += bytesPerPixel) stream[i] = texel(p);
    } else {
        // Packets may cross row ends; they may not run past the last pixel.
        std::size_t filled = 0;
        while (filled < pixelCount) {
            if (p >= end) return Fail(error, "truncated TGA run-length data");
            const unsigned packet = *p++;
            // The low seven bits hold the count less one, so a packet covers at least one pixel
            // and the loop always advances. 0x82 repeats one pixel 3 times; 0x02 is followed by 3
            // separate pixels.
            const std::size_t count = (packet & 0x7Fu) + 1;
            if (count > pixelCount - filled) return Fail(error, "TGA run-length packet runs past the image");
            if (packet & 0x80u) {
                if (static_cast<std::size_t>(end - p) < bytesPerPixel) return Fail(error, "truncated TGA run-length data");
                const std::uint32_t argb = texel(p);
                p += bytesPerPixel;
                for (std::size_t i = 0; i < count; ++i) stream[filled++] = argb;
            } else {
                if (static_cast<std::size_t>(end - p) / bytesPerPixel < count)
                    return Fail(error, "truncated TGA run-length data");
                for (std::size_t i = 0; i < count; ++i, p += bytesPerPixel) stream[filled++] = texel(p);
            }
        }
    }
    if (badIndex) return Fail(error, "TGA pixel names an entry outside its colour map");

    // The file stores rows bottom-up unless the descriptor says top-down.
    const bool topDown = (descriptor & kTopToBottomBit) != 0;
    out.image.width = static_cast<int>(width);
    out.image.height = static_cast<int>(height);
    out.image.argb.resize(pixelCount);
    for (unsigned row = 0; row < height; ++row) {
        // Bottom-up files are flipped here: with a height of 3, stored row 0 lands on y = 2.
        const unsigned y = topDown ? row : height - 1 - row;
        const std::uint32_t* src = stream.data() + std::size_t{row} * width;
        std::uint32_t* dst = out.image.argb.data() + std::size_t{y} * width;
        std::memcpy(dst, src, std::size_t{width} * sizeof(std::uint32_t));
    }
    out.format = FileFormat::Tga;
    out.layout = layout;
    return true;
}

}  // namespace pgfx::image
