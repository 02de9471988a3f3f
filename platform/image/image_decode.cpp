#include "image/image_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/stb_allocation.h"
#include "image/tga_decoder.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace pgfx::image {
namespace {

bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

std::uint32_t ReadBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t ReadLe32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
unsigned ReadLe16(const std::uint8_t* p) { return p[0] | (p[1] << 8u); }

bool IsPng(const std::uint8_t* d, std::size_t n) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(d, kSignature, 8) == 0;
}
bool IsBmp(const std::uint8_t* d, std::size_t n) { return n >= 2 && d[0] == 'B' && d[1] == 'M'; }
bool IsJpg(const std::uint8_t* d, std::size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// What the header says before any pixel is decoded.
struct HeaderFacts {
    std::int64_t width = 0;
    std::int64_t height = 0;
    PixelLayout layout = PixelLayout::Rgb;
    bool emptyDataChunks = false;  // a PNG holds an IDAT chunk of no bytes
};

// Walks the PNG chunks: every chunk must lie inside the file and the walk
// must reach IEND, so truncation and absurd chunk lengths are caught here
// rather than by the decoder's allocations. Also finds transparency.
bool ReadPngHeader(const std::uint8_t* d, std::size_t n, HeaderFacts& facts, std::string* error) {
    std::size_t at = 8;
    bool first = true;
    bool transparency = false;
    unsigned colourType = 0;
    unsigned bitDepth = 0;
    std::uint64_t compressedBytes = 0;
    for (;;) {
        if (n - at < 12) return Fail(error, "truncated PNG file");
        const std::uint32_t length = ReadBe32(d + at);
        const std::uint8_t* type = d + at + 4;
        if (length > n - at - 12) return Fail(error, "truncated PNG file (a chunk runs past the end)");
        const std::uint8_t* body = d + at + 8;
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return Fail(error, "PNG file without a header chunk");
            facts.width = ReadBe32(body);
            facts.height = ReadBe32(body + 4);
            bitDepth = body[8];
            colourType = body[9];
            first = false;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            transparency = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressedBytes += length;
            facts.emptyDataChunks = facts.emptyDataChunks || length == 0;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + std::size_t{length};
    }
    // Deflate expands at most 1032 times, so data too short to hold the
    // declared pixels is refused before the decoder allocates for them.
    // D3DX reads neither 16-bit samples nor grey of fewer than 8 bits (its
    // decoder has no texture format for them), so the stand-in refuses them
    // as well; palettes of 1 to 8 bits are read.
    if (bitDepth == 16) return Fail(error, "16-bit PNG samples are not read");
    if (colourType == 0 && bitDepth < 8) return Fail(error, "grey PNG images of fewer than 8 bits are not read");
    static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    if (colourType <= 6 && ImageSizeAllowed(facts.width, facts.height)) {
        const std::uint64_t rowBytes = (static_cast<std::uint64_t>(facts.width) * kChannels[colourType] * bitDepth + 7) / 8;
        if (compressedBytes * 1032 + 64 < rowBytes * static_cast<std::uint64_t>(facts.height))
            return Fail(error, "PNG declares more pixels than its data can hold");
    }
    switch (colourType) {
    case 0: facts.layout = transparency ? PixelLayout::Argb : PixelLayout::Grey; break;
    case 2:
    case 3: facts.layout = transparency ? PixelLayout::Argb : PixelLayout::Rgb; break;
    default: facts.layout = PixelLayout::Argb; break;
    }
    return true;
}

PixelLayout LayoutFromComponents(int components) {
    switch (components) {
    case 1: return PixelLayout::Grey;
    case 3: return PixelLayout::Rgb;
    default: return PixelLayout::Argb;
    }
}

// stb_image reads zeros past the end of a BMP, so a BMP whose pixel rows
// are not all in the file is refused here.
bool CheckBmpLength(const std::uint8_t* d, std::size_t n, std::string* error) {
    if (n < 26) return Fail(error, "truncated BMP header");
    const std::uint32_t pixelOffset = ReadLe32(d + 10);
    const std::uint32_t headerSize = ReadLe32(d + 14);
    std::int64_t width = 0, height = 0;
    unsigned bitsPerPixel = 0;
    std::uint32_t compression = 0;
    if (headerSize == 12) {
        width = ReadLe16(d + 18);
        height = ReadLe16(d + 20);
        bitsPerPixel = ReadLe16(d + 24);
    } else if (headerSize >= 40) {
        if (n < 14 + 40) return Fail(error, "truncated BMP header");
        width = static_cast<std::int32_t>(ReadLe32(d + 18));
        height = static_cast<std::int32_t>(ReadLe32(d + 22));
        bitsPerPixel = ReadLe16(d + 28);
        compression = ReadLe32(d + 30);
    } else {
        return Fail(error, "unsupported BMP header");
    }
    if (height < 0) height = -height;
    if (width <= 0 || height == 0) return Fail(error, "BMP header declares an empty image");
    if (!ImageSizeAllowed(width, height)) return Fail(error, "BMP header declares an image larger than allowed");
    // stb_image reads uncompressed and bit-field BMPs; it treats unknown
    // compression values as uncompressed, so only the known ones pass.
    // Run-length BMPs are decoded by DecodeRleBmp.
    if (compression != 0 && compression != 3 && compression != 6) return Fail(error, "unsupported BMP compression");
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        return Fail(error, "unsupported BMP pixel depth");
    }
    const std::int64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
    if (std::int64_t{pixelOffset} + stride * height > static_cast<std::int64_t>(n))
        return Fail(error, "truncated BMP pixel data");
    return true;
}

// Run-length BMPs (8 bits per pixel with RLE8, 4 with RLE4), which
// stb_image does not read: bottom-up rows of runs and literal stretches of
// palette indices. Texels the runs skip (with a delta or an early end of
// line) are black; data that ends before the end-of-bitmap code is refused.
bool IsRleBmp(const std::uint8_t* d, std::size_t n) {
    if (n < 14 + 40 || ReadLe32(d + 14) < 40) return false;
    const std::uint32_t compression = ReadLe32(d + 30);
    return compression == 1 || compression == 2;
}

bool DecodeRleBmp(const std::uint8_t* d, std::size_t n, DecodedImage& out, std::string* error) {
    const std::uint32_t pixelOffset = ReadLe32(d + 10);
    const std::uint32_t headerSize = ReadLe32(d + 14);
    const std::int64_t width = static_cast<std::int32_t>(ReadLe32(d + 18));
    const std::int64_t height = static_cast<std::int32_t>(ReadLe32(d + 22));
    const unsigned bitsPerPixel = ReadLe16(d + 28);
    const std::uint32_t compression = ReadLe32(d + 30);
    const std::uint32_t coloursUsed = ReadLe32(d + 46);
    const bool rle8 = compression == 1;
    if (bitsPerPixel != (rle8 ? 8u : 4u)) return Fail(error, "run-length BMP with the wrong pixel depth");
    if (height <= 0) return Fail(error, "run-length BMP stored top-down");  // not allowed by the format
    if (!ImageSizeAllowed(width, height)) return Fail(error, "BMP header declares an image larger than allowed");
    const std::uint32_t maxColours = 1u << bitsPerPixel;
    const std::uint32_t colours = coloursUsed == 0 || coloursUsed > maxColours ? maxColours : coloursUsed;
    const std::uint64_t paletteAt = 14 + std::uint64_t{headerSize};
    if (paletteAt + std::uint64_t{colours} * 4 > n || pixelOffset >= n) return Fail(error, "truncated BMP file");
    std::uint32_t palette[256] = {};
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::uint8_t* e = d + paletteAt + 4 * i;
        palette[i] = 0xFF000000u | (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
    }

    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    out.image.width = static_cast<int>(width);
    out.image.height = static_cast<int>(height);
    out.image.argb.assign(w * h, 0xFF000000u);
    std::size_t x = 0, row = 0;  // row 0 is the bottom one
    auto put = [&](unsigned index) {
        if (x < w && row < h) out.image.argb[(h - 1 - row) * w + x] = palette[index < colours ? index : 0];
        ++x;
    };
    const std::uint8_t* p = d + pixelOffset;
    const std::uint8_t* end = d + n;
    for (;;) {
        if (end - p < 2) return Fail(error, "truncated run-length BMP data");
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i) put(rle8 ? value : (i % 2 == 0 ? value >> 4 : value & 15u));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            if (end - p < 2) return Fail(error, "truncated run-length BMP data");
            x += p[0];
            row += p[1];
            p += 2;
        } else {  // `value` literal indices, padded to a 16-bit boundary
            const std::size_t bytes = rle8 ? value : (value + 1) / 2;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (static_cast<std::size_t>(end - p) < padded) return Fail(error, "truncated run-length BMP data");
            for (unsigned i = 0; i < value; ++i) put(rle8 ? p[i] : (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15u));
            p += padded;
        }
        if (row >= h) break;
    }
    out.format = FileFormat::Bmp;
    out.layout = PixelLayout::Rgb;
    return true;
}

// DDS files of one 2D level: 32 or 24-bit RGB texels with byte-wide masks
// (D3DFMT_A8R8G8B8, X8R8G8B8, A8B8G8R8, X8B8G8R8, R8G8B8), or DXT1, DXT3
// or DXT5 blocks: a 4-byte magic and a 124-byte header, rows top-down. Other
// layouts, cube maps and volumes are refused.
bool IsDds(const std::uint8_t* d, std::size_t n) { return n >= 4 && std::memcmp(d, "DDS ", 4) == 0; }

// The four colours of a DXT colour block: two 5-6-5 end points widened to
// 8 bits, and two between them (a third of the way each, or the middle and
// transparent black when the first end point is not the larger, in DXT1).
void DxtColours(const std::uint8_t* block, bool dxt1, std::uint32_t colours[4]) {
    const unsigned c0 = block[0] | (block[1] << 8u), c1 = block[2] | (block[3] << 8u);
    auto channels = [](unsigned c, unsigned rgb[3]) {
        const unsigned r = (c >> 11) & 31u, g = (c >> 5) & 63u, b = c & 31u;
        rgb[0] = (r << 3) | (r >> 2), rgb[1] = (g << 2) | (g >> 4), rgb[2] = (b << 3) | (b >> 2);
    };
    unsigned a[3], b[3];
    channels(c0, a);
    channels(c1, b);
    auto pack = [](unsigned alpha, const unsigned rgb[3]) { return alpha << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2]; };
    colours[0] = pack(255, a);
    colours[1] = pack(255, b);
    unsigned mix[3];
    if (c0 > c1 || !dxt1) {
        for (int i = 0; i < 3; ++i) mix[i] = (2 * a[i] + b[i]) / 3;
        colours[2] = pack(255, mix);
        for (int i = 0; i < 3; ++i) mix[i] = (a[i] + 2 * b[i]) / 3;
        colours[3] = pack(255, mix);
    } else {
        for (int i = 0; i < 3; ++i) mix[i] = (a[i] + b[i]) / 2;
        colours[2] = pack(255, mix);
        colours[3] = 0;
    }
}

bool DecodeDxt(const std::uint8_t* blocks, std::size_t bytes, unsigned kind, std::size_t w, std::size_t h,
               std::vector<std::uint32_t>& argb, std::string* error) {
    const std::size_t blockBytes = kind == 1 ? 8 : 16;
    const std::size_t across = (w + 3) / 4, down = (h + 3) / 4;
    if (bytes / blockBytes / across < down) return Fail(error, "truncated DDS block data");
    argb.assign(w * h, 0);
    for (std::size_t by = 0; by < down; ++by) {
        for (std::size_t bx = 0; bx < across; ++bx) {
            const std::uint8_t* block = blocks + (by * across + bx) * blockBytes;
            const std::uint8_t* colour = kind == 1 ? block : block + 8;
            std::uint32_t colours[4];
            DxtColours(colour, kind == 1, colours);
            unsigned alpha[16];
            if (kind == 3) {
                for (int i = 0; i < 16; ++i) alpha[i] = ((block[i / 2] >> (4 * (i % 2))) & 15u) * 17u;
            } else if (kind == 5) {
                const unsigned a0 = block[0], a1 = block[1];
                unsigned table[8] = {a0, a1};
                for (unsigned i = 2; i < 8; ++i) {
                    table[i] = a0 > a1 ? ((8 - i) * a0 + (i - 1) * a1) / 7
                               : i < 6 ? ((6 - i) * a0 + (i - 1) * a1) / 5
                                       : (i == 6 ? 0u : 255u);
                }
                std::uint64_t indices = 0;
                for (int i = 0; i < 6; ++i) indices |= std::uint64_t{block[2 + i]} << (8 * i);
                for (int i = 0; i < 16; ++i) alpha[i] = table[(indices >> (3 * i)) & 7u];
            }
            const std::uint32_t rows = ReadLe32(colour + 4);
            for (std::size_t i = 0; i < 16; ++i) {
                const std::size_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x >= w || y >= h) continue;
                std::uint32_t texel = colours[(rows >> (2 * i)) & 3u];
                if (kind != 1) texel = (texel & 0x00FFFFFFu) | std::uint32_t{alpha[i]} << 24;
                argb[y * w + x] = texel;
            }
        }
    }
    return true;
}

bool DecodeDds(const std::uint8_t* d, std::size_t n, DecodedImage& out, std::string* error) {
    constexpr std::size_t kHeader = 4 + 124;
    if (n < kHeader || ReadLe32(d + 4) != 124 || ReadLe32(d + 76) != 32) return Fail(error, "bad DDS header");
    const std::int64_t height = ReadLe32(d + 12);
    const std::int64_t width = ReadLe32(d + 16);
    const std::uint32_t formatFlags = ReadLe32(d + 80);
    const unsigned bits = ReadLe32(d + 88);
    const std::uint32_t masks[4] = {ReadLe32(d + 92), ReadLe32(d + 96), ReadLe32(d + 100), ReadLe32(d + 104)};
    const std::uint32_t caps2 = ReadLe32(d + 112);
    constexpr std::uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40;
    if (caps2 & 0x200u) return Fail(error, "cube map DDS files are not read");
    if ((caps2 & 0x200000u) != 0) return Fail(error, "volume DDS files are not read");
    if ((formatFlags & kFourCc) != 0) {
        const std::uint32_t code = ReadLe32(d + 84);
        const unsigned kind = code == 0x31545844u ? 1 : code == 0x33545844u ? 3 : code == 0x35545844u ? 5 : 0;
        if (kind == 0) return Fail(error, "unsupported DDS compression (DXT1, DXT3 and DXT5 are read)");
        if (!ImageSizeAllowed(width, height)) return Fail(error, "DDS header declares an image larger than allowed");
        if (!DecodeDxt(d + kHeader, n - kHeader, kind, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                       out.image.argb, error))
            return false;
        out.image.width = static_cast<int>(width);
        out.image.height = static_cast<int>(height);
        out.format = FileFormat::Dds;
        out.layout = PixelLayout::Argb;
        return true;
    }
    if ((formatFlags & kRgb) == 0) return Fail(error, "DDS files without RGB texels are not read");
    if (bits != 32 && bits != 24) return Fail(error, "unsupported DDS pixel depth (24 and 32 bits are read)");
    if (!ImageSizeAllowed(width, height)) return Fail(error, "DDS header declares an image larger than allowed");
    const bool alpha = (formatFlags & kAlphaPixels) != 0 && masks[3] != 0;
    // Each mask must be one whole byte; the byte it covers is that channel's.
    int shift[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) {
        if (c == 3 && !alpha) break;
        const std::uint32_t m = masks[c];
        int s = 0;
        while (s < 32 && ((m >> s) & 0xFFu) != 0xFFu) s += 8;
        if (s >= static_cast<int>(bits) || m != 0xFFu << s) return Fail(error, "unsupported DDS channel masks");
        shift[c] = s;
    }
    const std::size_t bytesPerPixel = bits / 8;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if ((n - kHeader) / bytesPerPixel / w < h) return Fail(error, "truncated DDS pixel data");
    out.image.width = static_cast<int>(width);
    out.image.height = static_cast<int>(height);
    out.image.argb.resize(w * h);
    const std::uint8_t* p = d + kHeader;
    for (std::size_t i = 0; i < w * h; ++i, p += bytesPerPixel) {
        std::uint32_t v = 0;
        for (std::size_t b = 0; b < bytesPerPixel; ++b) v |= std::uint32_t{p[b]} << (8 * b);
        const std::uint32_t a = alpha ? (v >> shift[3]) & 0xFFu : 0xFFu;
        out.image.argb[i] = a << 24 | ((v >> shift[0]) & 0xFFu) << 16 | ((v >> shift[1]) & 0xFFu) << 8 | ((v >> shift[2]) & 0xFFu);
    }
    out.format = FileFormat::Dds;
    out.layout = alpha ? PixelLayout::Argb : PixelLayout::Rgb;
    return true;
}

// Walks the JPG segments, skipping entropy-coded data, and checks the
// Huffman tables, because the stb_image in use trusts them: it writes past
// its 256-entry arrays when a table's code counts add up to more, and
// decodes with whatever memory holds when a scan names a table the file
// never defined. Segments that run past the end mean the file is truncated.
bool CheckJpgSegments(const std::uint8_t* d, std::size_t n, std::string* error) {
    bool definedDc[4] = {}, definedAc[4] = {};
    bool progressive = false;
    std::size_t at = 2;  // after SOI
    for (;;) {
        // Entropy-coded data after a scan runs up to the next marker; 0xFF 0x00
        // is a stuffed byte and 0xFF 0xD0..0xD7 are restart markers within it.
        while (at < n && d[at] != 0xFF) ++at;
        while (at < n && d[at] == 0xFF) ++at;
        if (at >= n) return Fail(error, "truncated JPG file");
        const std::uint8_t marker = d[at++];
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (marker == 0xD9) return true;  // EOI
        if (n - at < 2) return Fail(error, "truncated JPG file");
        const std::size_t length = (std::size_t{d[at]} << 8) | d[at + 1];
        if (length < 2 || length > n - at) return Fail(error, "truncated JPG file (a segment runs past the end)");
        const std::uint8_t* body = d + at + 2;
        const std::size_t bodyLength = length - 2;
        if (marker == 0xC2) progressive = true;
        if (marker == 0xC4) {
            for (std::size_t table = 0; table < bodyLength;) {
                if (bodyLength - table < 17) return Fail(error, "bad JPG Huffman table");
                const unsigned cls = body[table] >> 4, slot = body[table] & 15u;
                std::size_t codes = 0;
                for (int i = 1; i <= 16; ++i) codes += body[table + i];
                if (cls > 1 || slot > 3 || codes > 256 || bodyLength - table - 17 < codes)
                    return Fail(error, "bad JPG Huffman table");
                (cls == 0 ? definedDc : definedAc)[slot] = true;
                table += 17 + codes;
            }
        }
        if (marker == 0xDA) {
            const std::size_t components = bodyLength > 0 ? body[0] : 0;
            if (components == 0 || bodyLength < 4 + 2 * components) return Fail(error, "bad JPG scan header");
            const std::uint8_t spectralStart = body[1 + 2 * components];
            const std::uint8_t approximationHigh = body[3 + 2 * components] >> 4;
            // Baseline scans decode DC and AC codes; progressive ones only the
            // kind they carry, and DC refinement scans none.
            const bool needsDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
            const bool needsAc = !progressive || spectralStart != 0;
            for (std::size_t c = 0; c < components; ++c) {
                const unsigned dc = body[2 + 2 * c] >> 4, ac = body[2 + 2 * c] & 15u;
                if ((needsDc && (dc > 3 || !definedDc[dc])) || (needsAc && (ac > 3 || !definedAc[ac])))
                    return Fail(error, "JPG scan uses a Huffman table the file does not define");
            }
        }
        at += length;
    }
}

// The same PNG without its empty IDAT chunks. They add nothing to the data,
// but stb_image copies each chunk's bytes into its buffer before it has one:
// an empty first IDAT is a copy of 0 bytes to a null pointer, undefined
// behaviour that an optimising compiler may act on. The walk in
// ReadPngHeader has already checked that every chunk lies inside the file.
std::vector<std::uint8_t> WithoutEmptyDataChunks(const std::uint8_t* d, std::size_t n) {
    std::vector<std::uint8_t> kept(d, d + 8);
    kept.reserve(n);
    for (std::size_t at = 8; n - at >= 12;) {
        const std::uint32_t length = ReadBe32(d + at);
        const std::uint8_t* type = d + at + 4;
        const std::size_t end = at + 12 + std::size_t{length};
        if (length != 0 || std::memcmp(type, "IDAT", 4) != 0) kept.insert(kept.end(), d + at, d + end);
        if (std::memcmp(type, "IEND", 4) == 0) break;
        at = end;
    }
    return kept;
}

// Decodes with stb_image into ARGB, every allocation capped by what an image
// of the declared size can legitimately need.
bool DecodeWithStb(const std::uint8_t* d, std::size_t n, const HeaderFacts& facts, DecodedImage& out,
                   std::string* error) {
    const std::size_t pixels = static_cast<std::size_t>(facts.width * facts.height);
    SetDecodeAllocationCap(pixels * 8 + static_cast<std::size_t>(facts.height) * 16 + 2 * n + (std::size_t{1} << 20));
    int width = 0, height = 0, components = 0;
    stbi_uc* rgba = stbi_load_from_memory(d, static_cast<int>(n), &width, &height, &components, 4);
    SetDecodeAllocationCap(kDefaultDecodeAllocationCap);
    if (!rgba) return Fail(error, std::string("cannot decode image: ") + stbi_failure_reason());
    if (width != facts.width || height != facts.height) {
        stbi_image_free(rgba);
        return Fail(error, "decoded image size differs from its header");
    }
    out.image.width = width;
    out.image.height = height;
    out.image.argb.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const stbi_uc* p = rgba + 4 * i;
        out.image.argb[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

}  // namespace

bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error) {
    // Opened without blocking: a named pipe would otherwise wait for a writer
    // for ever (and a device might wait for its hardware) before fstat on the
    // opened descriptor can refuse it. Reads of a regular file ignore the flag.
#ifdef _WIN32
    // Windows opens a regular file without waiting and has no terminals to
    // adopt; bytes are read as they are.
    const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
#endif
    if (fd < 0) {
        // A socket cannot be opened at all (ENXIO); say what it is.
        const char* reason = errno == ENOENT || errno == ENOTDIR ? "file not found: "
                             : errno == ENXIO                    ? "not a regular file: "
                                                                 : "cannot open file: ";
        return Fail(error, reason + path);
    }
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0) {
        problem = "cannot read file: ";
    } else if (S_ISDIR(info.st_mode)) {
        problem = "is a directory, not an image file: ";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file: ";
    } else if (info.st_size == 0) {
        problem = "empty file: ";
    } else if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) {
        problem = "file too large for an image: ";
    } else {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done != bytes.size()) problem = "cannot read file: ";
    }
    ::close(fd);
    if (!problem.empty()) {
        bytes.clear();
        return Fail(error, problem + path);
    }
    return true;
}

bool DecodeImage(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
    out = DecodedImage{};
    if (!data || size == 0) return Fail(error, "empty image data");
    if (size > kMaxImageFileBytes) return Fail(error, "image data too large");

    HeaderFacts facts;
    if (IsPng(data, size)) {
        if (!ReadPngHeader(data, size, facts, error)) return false;
        out.format = FileFormat::Png;
    } else if (IsDds(data, size)) {
        return DecodeDds(data, size, out, error);
    } else if (IsBmp(data, size) && IsRleBmp(data, size)) {
        return DecodeRleBmp(data, size, out, error);
    } else if (IsBmp(data, size) || IsJpg(data, size)) {
        const bool bmp = IsBmp(data, size);
        if (bmp && !CheckBmpLength(data, size, error)) return false;
        if (!bmp && !CheckJpgSegments(data, size, error)) return false;
        int width = 0, height = 0, components = 0;
        if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components))
            return Fail(error, std::string(bmp ? "bad BMP header: " : "bad JPG header: ") + stbi_failure_reason());
        // A BMP stored top-down declares a negative height; the image is as tall.
        facts.width = width;
        facts.height = height < 0 ? -std::int64_t{height} : height;
        facts.layout = LayoutFromComponents(components);
        // Every 8x8 block of a JPG takes at least one bit of coded data.
        const std::uint64_t blocks = (static_cast<std::uint64_t>(width) + 7) / 8 * ((static_cast<std::uint64_t>(height) + 7) / 8);
        if (!bmp && std::uint64_t{size} * 8 < blocks) return Fail(error, "JPG declares more pixels than its data can hold");
        out.format = bmp ? FileFormat::Bmp : FileFormat::Jpg;
    } else if (LooksLikeTga(data, size)) {
        return DecodeTga(data, size, out, error);
    } else {
        return Fail(error, "unknown image format (PNG, BMP, JPG, TGA and DDS are read)");
    }

    if (!ImageSizeAllowed(facts.width, facts.height)) {
        return Fail(error, "image declares " + std::to_string(facts.width) + "x" + std::to_string(facts.height) +
                               " pixels, more than the " + std::to_string(kMaxImageSide) + " per side or " +
                               std::to_string(kMaxImagePixels) + " in total accepted");
    }
    out.layout = facts.layout;
    if (facts.emptyDataChunks) {
        const std::vector<std::uint8_t> kept = WithoutEmptyDataChunks(data, size);
        return DecodeWithStb(kept.data(), kept.size(), facts, out, error);
    }
    return DecodeWithStb(data, size, facts, out, error);
}

bool LoadAndDecode(const std::string& path, DecodedImage& out, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    if (!DecodeImage(bytes.data(), bytes.size(), out, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace pgfx::image
