// The file writers of the format corpus. Every file is built byte by byte
// from the format's published layout; PNG data is stored uncompressed (a
// deflate stream of stored blocks), which every reader must accept.
#include "common/format_corpus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>

#include <stb_image_write.h>

namespace pgfx::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The picture: 5 x 3 texels of distinct colours, alphas from 0 to 255.
constexpr int kWidth = 5;
constexpr int kHeight = 3;
// Returns the colour as 0xAARRGGBB, y counting down from the top row. There is no bounds check, so
// x must stay below 5 and y below 3. The 15 colours still differ once alpha is dropped, so an
// opaque palette of them fits the 16 entries of a 4-bit file, and the odd width leaves half-used
// bytes and rows that need padding.
std::uint32_t PictureTexel(int x, int y) {
    static const std::uint32_t kTexels[kHeight][kWidth] = {
        {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u},
        {0x80FF8040u, 0x40204080u, 0x00123456u, 0xC0808080u, 0xFFFFFF00u},
        {0xFF00FFFFu, 0x20FF00FFu, 0xE0C0A060u, 0x10101010u, 0xFF7F3F1Fu},
    };
    return kTexels[y][x];
}

std::uint8_t A(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 24); }
std::uint8_t R(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 16); }
std::uint8_t G(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t B(std::uint32_t c) { return static_cast<std::uint8_t>(c); }
// The channels are not masked: a value above 255 would spill into the channel above it, so callers
// keep each one within 0 to 255.
std::uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) { return a << 24 | r << 16 | g << 8 | b; }
// The weights 3, 5 and 2 add up to 10, so the result stays within 0 to 255 and a colour that is
// already grey keeps its value. For 0xFF7F3F1F it is (381 + 315 + 62) / 10 = 75.
std::uint8_t Grey(std::uint32_t c) { return static_cast<std::uint8_t>((R(c) * 3 + G(c) * 5 + B(c) * 2) / 10); }

// Low byte first, as BMP, TGA, DDS and the deflate block lengths want it. Bits above the sixteenth
// are dropped, so 65535 is the widest picture a TGA header can state.
void Put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}
// High byte first: PNG chunk lengths, sizes and checksums need this order, unlike the other
// formats here.
void PutBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The picture as the file keeps it: `texel` maps each ARGB texel to what
// the format can hold (and the reader should then give).
struct Picture {
    int width = kWidth, height = kHeight;
    // Gives the texel at column x and row y, counted from the top left. The default reads a 5 x 3
    // table, so a picture with a larger width or height must bring its own function.
    std::function<std::uint32_t(int, int)> at = PictureTexel;
};

// Builds what a reader should return: rows from the top, x running fastest, so texel (x, y) is
// argb[y * width + x] whatever order the file stores them in. `seen` must hold a function, as
// calling an empty std::function throws; where a writer fills it in, that writer has to run first.
CorpusFile Expect(const std::string& name, const Picture& p, const std::function<std::uint32_t(std::uint32_t)>& seen,
                  int tolerance = 0) {
    CorpusFile file;
    file.name = name;
    file.width = p.width;
    file.height = p.height;
    file.tolerance = tolerance;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) file.argb.push_back(seen(p.at(x, y)));
    return file;
}

std::uint32_t Opaque(std::uint32_t c) { return c | 0xFF000000u; }
std::uint32_t Kept(std::uint32_t c) { return c; }
std::uint32_t GreyOpaque(std::uint32_t c) { const unsigned g = Grey(c); return Argb(255, g, g, g); }
unsigned Five(unsigned v) { return v >> 3; }
// Widens 5 bits to 8 by repeating the top bits below, so that 0 stays 0 and 31 becomes 248 | 7 =
// 255. A channel of 128 is kept as 16 and comes back as 132.
unsigned FromFive(unsigned v) { return (v << 3) | (v >> 2); }
unsigned FromSix(unsigned v) { return (v << 2) | (v >> 4); }
// What is left of a texel after 5 bits per channel. With `alpha`, the single alpha bit is set from
// 128 upwards, so 0x80 reads back as 255 and 0x40 as 0; TgaPixel uses the same threshold when it
// writes the bit.
std::uint32_t As555(std::uint32_t c, bool alpha) {
    return Argb(alpha ? (A(c) >= 128 ? 255 : 0) : 255, FromFive(Five(R(c))), FromFive(Five(G(c))), FromFive(Five(B(c))));
}

// ---- BMP ----

struct BmpOptions {
    int bits = 24;            // 1, 4, 8, 16, 24, 32
    // Written as a negative height, which the 12-byte header branch does not do, so this goes with
    // headers of 40 bytes and more.
    bool topDown = false;
    int header = 40;          // 12 (OS/2), 40, 108 (V4), 124 (V5)
    std::uint32_t compression = 0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 BITFIELDS
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha for BITFIELDS / V4+
};

// A palette of the picture's colours (opaque), in the order they appear.
std::vector<std::uint32_t> PaletteOf(const Picture& p, std::size_t limit) {
    std::vector<std::uint32_t> palette;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = Opaque(p.at(x, y));
            bool found = false;
            for (std::uint32_t e : palette) found = found || e == c;
            // Once the palette is full, further colours are left out, and IndexOf then maps them
            // to entry 0. The caller passes the number of entries the index bits can address.
            if (!found && palette.size() < limit) palette.push_back(c);
        }
    return palette;
}

// Compares with alpha forced to 255, so it suits palettes from PaletteOf, whose entries are
// opaque. A colour that is not there gives 0, which is still a valid index in a palette that is
// not empty.
std::size_t IndexOf(const std::vector<std::uint32_t>& palette, std::uint32_t c) {
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (palette[i] == Opaque(c)) return i;
    return 0;
}

// Two colours for 1-bit files: black and white by brightness.
std::uint32_t BlackOrWhite(std::uint32_t c) { return Grey(c) >= 128 ? 0xFFFFFFFFu : 0xFF000000u; }

// Returns the whole file. For palette files and 16-bit files it also sets `seen` to the mapping a
// reader should show; for 24 and 32 bits it leaves `seen` as the caller passed it, so the caller
// has to supply one there.
Bytes Bmp(const Picture& p, const BmpOptions& o, std::function<std::uint32_t(std::uint32_t)>& seen) {
    const int bits = o.bits;
    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        Picture reduced = p;
        // Captures `p` and not `reduced`, whose own function is being replaced here. The reference
        // is good because `reduced` does not outlive this block.
        if (bits == 1) reduced.at = [&p](int x, int y) { return BlackOrWhite(p.at(x, y)); };
        // At most 2, 16 or 256 entries. In the 1-bit case the first texel, red, has brightness 76
        // and becomes black, so black is entry 0 and white entry 1.
        palette = PaletteOf(reduced, std::size_t{1} << bits);
        seen = bits == 1 ? std::function<std::uint32_t(std::uint32_t)>(BlackOrWhite)
                         : std::function<std::uint32_t(std::uint32_t)>(Opaque);
    }
    // Rows, bottom-up unless top-down, each padded to 4 bytes.
    Bytes pixels;
    for (int row = 0; row < p.height; ++row) {
        // BMP normally stores the bottom row first: with three rows, the first one written is y =
        // 2.
        const int y = o.topDown ? row : p.height - 1 - row;
        Bytes line;
        if (o.compression == 1 || o.compression == 2) {
            // Run-length: one encoded run per texel for RLE8, pairs for RLE4,
            // then an end of line; the end of bitmap follows the last row.
            for (int x = 0; x < p.width;) {
                if (o.compression == 1) {
                    // A pair of run length and palette index. A length of 0 would be read as an
                    // escape code, so a run has at least one texel.
                    line.push_back(1);
                    line.push_back(static_cast<std::uint8_t>(IndexOf(palette, p.at(x, y))));
                    ++x;
                } else {
                    const std::size_t first = IndexOf(palette, p.at(x, y));
                    // With an odd width the last texel has no partner: the low half is filled with
                    // 0 and the run length is 1. Five texels give runs of 2, 2 and 1.
                    const std::size_t second = x + 1 < p.width ? IndexOf(palette, p.at(x + 1, y)) : 0;
                    line.push_back(static_cast<std::uint8_t>(x + 1 < p.width ? 2 : 1));
                    // The first texel sits in the high four bits, so both indices must be below
                    // 16, which the palette limit for 4 bits ensures.
                    line.push_back(static_cast<std::uint8_t>(first << 4 | second));
                    x += 2;
                }
            }
            line.push_back(0);
            // After a zero byte, 0 ends the line and 1 ends the bitmap. The last row gets the end
            // of bitmap in place of its end of line. Encoded rows follow each other without the
            // padding that the plain rows below receive.
            line.push_back(row + 1 == p.height ? 1 : 0);
            pixels.insert(pixels.end(), line.begin(), line.end());
            continue;
        }
        unsigned acc = 0;
        int filled = 0;
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.at(x, y);
            switch (bits) {
            case 1: case 4: case 8: {
                const std::uint32_t shown = bits == 1 ? BlackOrWhite(c) : Opaque(c);
                // Earlier texels move up, so the leftmost one ends in the highest bits of the
                // byte. The depths 1, 4 and 8 divide 8 evenly, so no texel straddles two bytes and
                // the test for exactly 8 bits is enough.
                acc = acc << bits | static_cast<unsigned>(IndexOf(palette, shown));
                filled += bits;
                if (filled == 8) {
                    line.push_back(static_cast<std::uint8_t>(acc));
                    acc = 0;
                    filled = 0;
                }
                break;
            }
            case 16:
                if (o.compression == 3) {
                    // This layout must match the masks the caller puts in the header, 0xF800,
                    // 0x07E0 and 0x001F. The colour FF8040 gives 31, 32 and 8, stored as 0xFC08.
                    Put16(line, (R(c) >> 3) << 11 | (G(c) >> 2) << 5 | (B(c) >> 3));
                } else {
                    // Without masks a 16-bit BMP has 5 bits for each channel and an unused top
                    // bit: FF8040 gives 31, 16 and 8, stored as 0x7E08.
                    Put16(line, Five(R(c)) << 10 | Five(G(c)) << 5 | Five(B(c)));
                }
                break;
            case 24:
                line.push_back(B(c)), line.push_back(G(c)), line.push_back(R(c));
                break;
            default:
                // Blue first, since the pixel is a little-endian 0xAARRGGBB. Alpha goes into the
                // fourth byte even when the header has no mask for it.
                line.push_back(B(c)), line.push_back(G(c)), line.push_back(R(c)), line.push_back(A(c));
                break;
            }
        }
        // Moves the remaining bits to the top of the byte, where the leftmost texel belongs. Five
        // 1-bit texels are shifted by 3, and a single 4-bit one by 4.
        if (filled != 0) line.push_back(static_cast<std::uint8_t>(acc << (8 - filled)));
        while (line.size() % 4 != 0) line.push_back(0);
        pixels.insert(pixels.end(), line.begin(), line.end());
    }
    if (bits == 16) {
        // The expected colours follow the stored bits. Green of 128 has six bits in the 5-6-5 file
        // and reads back as 130, but five bits in the 5-5-5 file and reads back as 132.
        seen = o.compression == 3 ? std::function<std::uint32_t(std::uint32_t)>([](std::uint32_t c) {
            return Argb(255, FromFive(R(c) >> 3), FromSix(G(c) >> 2), FromFive(B(c) >> 3));
        })
                                  : std::function<std::uint32_t(std::uint32_t)>([](std::uint32_t c) { return As555(c, false); });
    }

    // A palette entry takes three bytes after the 12-byte header and four after the longer ones;
    // the loop that writes the palette follows the same rule.
    const std::uint32_t paletteBytes = static_cast<std::uint32_t>(palette.size()) * (o.header == 12 ? 3 : 4);
    // With the 40-byte header the three masks stand between header and palette and need 12 bytes
    // of their own. The V4 and V5 headers contain their masks, so nothing is added for them.
    const std::uint32_t maskBytes = o.compression == 3 && o.header == 40 ? 12 : 0;
    // Where the pixels begin, counting the 14-byte file header. The 5-6-5 file has 14 + 40 + 12 =
    // 66, and the 8-bit file with its 15 colours 14 + 40 + 60 = 114. Any part added before the
    // pixels has to be counted here too.
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(o.header) + maskBytes + paletteBytes;
    Bytes out = {'B', 'M'};
    Put32(out, offset + static_cast<std::uint32_t>(pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, static_cast<std::uint32_t>(o.header));
    if (o.header == 12) {
        Put16(out, static_cast<unsigned>(p.width));
        Put16(out, static_cast<unsigned>(p.height));
        Put16(out, 1);
        Put16(out, static_cast<unsigned>(bits));
    } else {
        Put32(out, static_cast<std::uint32_t>(p.width));
        // The conversion to unsigned keeps the two's complement bits, so a height of -3 is written
        // as 0xFFFFFFFD and read back as -3.
        Put32(out, static_cast<std::uint32_t>(o.topDown ? -p.height : p.height));
        Put16(out, 1);
        Put16(out, static_cast<unsigned>(bits));
        Put32(out, o.compression);
        Put32(out, static_cast<std::uint32_t>(pixels.size()));
        Put32(out, 2835);
        Put32(out, 2835);
        // The number of entries really written, 15 for the test picture. A zero here means a full
        // palette of 2 to the power of the depth, so readers would take pixel data for colours.
        Put32(out, static_cast<std::uint32_t>(palette.size()));
        Put32(out, 0);
        // The bytes after the first 40 must add up to the header size: four masks, the colour
        // space and twelve words make 16 + 4 + 48 = 68, hence 108, and the four words of V5 bring
        // it to 124.
        if (o.header >= 108) {
            for (std::uint32_t m : o.masks) Put32(out, m);
            Put32(out, 0x73524742u);  // 'sRGB'
            for (int i = 0; i < 12; ++i) Put32(out, 0);  // end points and gamma
            if (o.header == 124) {
                Put32(out, 4);  // intent
                Put32(out, 0), Put32(out, 0), Put32(out, 0);
            }
        } else if (maskBytes) {
            for (int i = 0; i < 3; ++i) Put32(out, o.masks[i]);
        }
    }
    for (std::uint32_t c : palette) {
        // Palette entries are stored blue first; the longer headers add a reserved byte.
        out.push_back(B(c)), out.push_back(G(c)), out.push_back(R(c));
        if (o.header != 12) out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// ---- TGA ----

struct TgaOptions {
    // The writer splits this into its low three bits, the kind of pixel, and the 8 for run-length,
    // so 10 is run-length true colour.
    int type = 2;         // 1 colour-mapped, 2 true colour, 3 grey; +8 for run-length
    int bits = 32;        // pixel depth
    int mapBits = 24;     // colour map entry depth
    bool topDown = false;
    bool rightToLeft = false;
};

// Appends one colour at the given depth. It serves the pixels and the entries of the colour map
// alike, so a change to one case alters both.
void TgaPixel(Bytes& out, std::uint32_t c, int bits) {
    switch (bits) {
    case 8: out.push_back(Grey(c)); break;
    case 15: Put16(out, Five(R(c)) << 10 | Five(G(c)) << 5 | Five(B(c))); break;
    // The top bit is the alpha, set from 128 upwards as in As555. The texel 0x80FF8040 becomes
    // 0x8000 | 0x7E08 = 0xFE08.
    case 16: Put16(out, (A(c) >= 128 ? 0x8000u : 0u) | Five(R(c)) << 10 | Five(G(c)) << 5 | Five(B(c))); break;
    case 24: out.push_back(B(c)), out.push_back(G(c)), out.push_back(R(c)); break;
    default: out.push_back(B(c)), out.push_back(G(c)), out.push_back(R(c)), out.push_back(A(c)); break;
    }
}

// Returns the whole file, with no footer after the pixels. Unlike Bmp and Png it does not say what
// a reader should see: the caller has to choose a mapping that fits the depth.
Bytes Tga(const Picture& p, const TgaOptions& o) {
    const int base = o.type & 7;
    const bool rle = o.type >= 8;
    std::vector<std::uint32_t> palette;
    if (base == 1) palette = PaletteOf(p, 256);
    Bytes out;
    out.push_back(0);                             // no image ID
    out.push_back(base == 1 ? 1 : 0);             // colour map
    out.push_back(static_cast<std::uint8_t>(o.type));
    Put16(out, 0);                                // first map entry
    Put16(out, static_cast<unsigned>(palette.size()));
    out.push_back(static_cast<std::uint8_t>(base == 1 ? o.mapBits : 0));
    Put16(out, 0), Put16(out, 0);                 // origin
    Put16(out, static_cast<unsigned>(p.width));
    Put16(out, static_cast<unsigned>(p.height));
    out.push_back(static_cast<std::uint8_t>(o.bits));
    // The low four bits of the descriptor tell how many alpha bits a pixel has; 0x10 marks rows
    // stored from right to left and 0x20 rows stored from the top. For mapped files this looks at
    // the 8-bit index, so it is 0 whatever the depth of the map.
    const unsigned alphaBits = o.bits == 32 ? 8 : o.bits == 16 ? 1 : 0;
    out.push_back(static_cast<std::uint8_t>(alphaBits | (o.rightToLeft ? 0x10 : 0) | (o.topDown ? 0x20 : 0)));
    // PaletteOf made these colours opaque, so a 16-bit or 32-bit map holds full alpha in each
    // entry. That is why the mapped cases expect opaque texels.
    for (std::uint32_t c : palette) TgaPixel(out, c, o.mapBits);
    // Pixels in file order; run-length files use one raw packet per row
    // and a run packet for the first texel repeated where two agree.
    for (int row = 0; row < p.height; ++row) {
        const int y = o.topDown ? row : p.height - 1 - row;
        Bytes line;
        for (int i = 0; i < p.width; ++i) {
            const int x = o.rightToLeft ? p.width - 1 - i : i;
            if (base == 1) {
                line.push_back(static_cast<std::uint8_t>(IndexOf(palette, p.at(x, y))));
            } else {
                TgaPixel(line, p.at(x, y), o.bits);
            }
        }
        if (!rle) {
            out.insert(out.end(), line.begin(), line.end());
            continue;
        }
        // A run packet of the whole row's first texel for one texel, then
        // raw packets of at most 128 for the rest.
        const std::size_t bytesPerPixel = line.size() / static_cast<std::size_t>(p.width);
        out.push_back(0x80);  // run of 1
        out.insert(out.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(bytesPerPixel));
        // The packet byte holds the count less one in its low seven bits, and its clear top bit
        // marks raw data; hence the limit of 128. A row of five 32-bit texels becomes 0x80, one
        // texel, 0x03, four texels. With a width of 1 the loop does not run.
        for (int done = 1; done < p.width;) {
            const int count = std::min(128, p.width - done);
            out.push_back(static_cast<std::uint8_t>(count - 1));
            const auto start = line.begin() + static_cast<std::ptrdiff_t>(bytesPerPixel * static_cast<std::size_t>(done));
            out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(bytesPerPixel * static_cast<std::size_t>(count)));
            done += count;
        }
    }
    return out;
}

// ---- PNG ----

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    // The value is inverted on the way in and again on the way out, so the default of 0 starts
    // from all ones, and passing an earlier result continues the checksum over more data.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The length counts the body alone, while the checksum covers the type and the body, which is why
// the two are joined first. `type` must have at least four characters.
void Chunk(Bytes& out, const char* type, const Bytes& body) {
    PutBe32(out, static_cast<std::uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored blocks.
Bytes Stored(const Bytes& raw) {
    // The two zlib header bytes name deflate with a 32 KB window. Read as one big-endian number
    // they must be divisible by 31, and 0x7801 is 31 * 991.
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets a final block of length 0, without
    // which the stream would have no end.
    do {
        // A stored block has a 16-bit length, so longer input is cut into blocks of 65535 bytes.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The lowest bit marks the last block and the next two, both 0, mean stored. A whole byte
        // will do because the blocks before it end on a byte boundary.
        out.push_back(at + n == raw.size() ? 1 : 0);
        Put16(out, static_cast<unsigned>(n));
        // The length again with its bits inverted, which readers check: 5 is followed by 0xFFFA.
        Put16(out, static_cast<unsigned>(~n & 0xFFFFu));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    // The Adler-32 checksum of the uncompressed bytes. `a` has to be updated before `b`, which
    // adds the new `a`. It is stored high byte first, unlike the block lengths above.
    for (std::uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    PutBe32(out, b << 16 | a);
    return out;
}

// The case tables fill these options by position, so a new field belongs at the end, with a
// default.
struct PngOptions {
    int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int depth = 8;
    // Acts on colour types 2 and 3. In a palette file each colour keeps its own alpha; in an RGB
    // file the colour of the first texel turns transparent.
    bool transparency = false;  // a tRNS chunk
    bool interlaced = false;
    // Data split over several IDAT chunks, with empty ones before, between
    // and after: PNG allows a chunk of no bytes anywhere in the run.
    bool emptyDataChunks = false;
};

// One sample of `depth` bits for an 8-bit value (16-bit samples repeat it).
void PutSample(std::vector<unsigned>& samples, unsigned v8, int depth) {
    // Multiplying by 257 puts the same byte in both halves, 0x80 giving 0x8080, so a reader that
    // cuts 16 bits down to 8 gets the exact value back.
    samples.push_back(depth == 16 ? v8 * 257u : v8 >> (8 - depth));
}

// Turns the samples of one row into its bytes, headed by the filter byte that each PNG row needs.
// A sample must be below 2 to the power of `depth`, or its extra bits would run into the sample
// before it.
Bytes PackRow(const std::vector<unsigned>& samples, int depth) {
    Bytes row = {0};  // filter type None
    if (depth == 16) {
        for (unsigned s : samples) row.push_back(static_cast<std::uint8_t>(s >> 8)), row.push_back(static_cast<std::uint8_t>(s));
        return row;
    }
    unsigned acc = 0;
    int filled = 0;
    for (unsigned s : samples) {
        acc = acc << depth | s;
        filled += depth;
        if (filled == 8) row.push_back(static_cast<std::uint8_t>(acc)), acc = 0, filled = 0;
    }
    // The last byte is filled from the top, the rest being zero. Five 2-bit samples are 10 bits,
    // so the second byte holds one sample shifted up by 6.
    if (filled) row.push_back(static_cast<std::uint8_t>(acc << (8 - filled)));
    return row;
}

// Returns the whole file and sets `seen` for each colour type. `seen` outlives this call, so the
// functions stored in it capture by value; rowOf captures by reference because it is used here
// alone.
Bytes Png(const Picture& p, const PngOptions& o, std::function<std::uint32_t(std::uint32_t)>& seen) {
    std::vector<std::uint32_t> palette;
    const int depth = o.depth;
    auto greyValue = [depth](std::uint32_t c) {
        const unsigned levels = depth >= 8 ? 255 : (1u << depth) - 1;
        // Rounds to the nearest level and spreads the levels over 0 to 255 again. At 2 bits a grey
        // of 76 gives (228 + 127) / 255 = level 1, shown as 85. At 1 bit, 127 becomes black and
        // 128 white. 255 divides evenly by 1, 3 and 15 levels, so the way back is exact.
        const unsigned q = (Grey(c) * levels + 127) / 255;
        return depth >= 8 ? Grey(c) : static_cast<std::uint8_t>(q * 255 / levels);
    };
    if (o.colourType == 3) {
        palette = PaletteOf(p, std::size_t{1} << depth);
        if (o.transparency) {
            // The palette keeps each colour's alpha through tRNS.
            palette.clear();
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    // Compares the full ARGB value here, so two texels of one colour with
                    // different alphas get separate entries.
                    const std::uint32_t c = p.at(x, y);
                    bool found = false;
                    for (std::uint32_t e : palette) found = found || e == c;
                    if (!found && palette.size() < (std::size_t{1} << depth)) palette.push_back(c);
                }
        }
    }
    // Copies what it needs: the texel mapping below keeps it.
    const bool keepAlpha = o.transparency;
    auto paletteIndex = [palette, keepAlpha](std::uint32_t c) {
        // The key must be formed as the palette was: with alpha when tRNS carries it, otherwise
        // opaque. If the two differed, lookups would miss and fall back to entry 0.
        const std::uint32_t key = keepAlpha ? c : Opaque(c);
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == key) return static_cast<unsigned>(i);
        return 0u;
    };
    switch (o.colourType) {
    case 0: seen = [greyValue](std::uint32_t c) { const unsigned g = greyValue(c); return Argb(255, g, g, g); }; break;
    case 2: seen = Opaque; break;
    // Goes through the same index as the stored samples, so a colour the palette had no room for
    // is expected as entry 0, which is what the file holds for it.
    case 3: seen = [palette, paletteIndex](std::uint32_t c) { return palette[paletteIndex(c)]; }; break;
    case 4: seen = [](std::uint32_t c) { const unsigned g = Grey(c); return Argb(A(c), g, g, g); }; break;
    default: seen = Kept; break;
    }
    // With tRNS on a true-colour image, the first texel's colour is transparent.
    const std::uint32_t keyed = Opaque(p.at(0, 0));
    // Replaces the mapping chosen above. A texel of the key colour keeps its colour and loses its
    // alpha: red is expected as 0x00FF0000, the others as opaque.
    if (o.transparency && o.colourType == 2) seen = [keyed](std::uint32_t c) { return Opaque(c) == keyed ? Opaque(c) & 0x00FFFFFFu : Opaque(c); };

    // Makes the bytes of row y from the listed columns. Plain files pass each column, interlaced
    // ones the columns of a single pass, so both share the sample code.
    auto rowOf = [&](int y, const std::vector<int>& xs) {
        std::vector<unsigned> samples;
        for (int x : xs) {
            const std::uint32_t c = p.at(x, y);
            switch (o.colourType) {
            case 0: PutSample(samples, greyValue(c) >> (depth < 8 ? 0 : 0), 8 > depth ? 8 : depth); break;
            case 2: PutSample(samples, R(c), depth), PutSample(samples, G(c), depth), PutSample(samples, B(c), depth); break;
            case 3: samples.push_back(paletteIndex(c)); break;
            case 4: PutSample(samples, Grey(c), depth), PutSample(samples, A(c), depth); break;
            default:
                PutSample(samples, R(c), depth), PutSample(samples, G(c), depth), PutSample(samples, B(c), depth);
                PutSample(samples, A(c), depth);
                break;
            }
        }
        if (o.colourType == 0 && depth < 8) {
            // Grey samples of fewer than 8 bits: the level, not the top bits.
            const unsigned levels = (1u << depth) - 1;
            samples.clear();
            // Replaces the samples gathered above with level numbers, using the same rounding as
            // greyValue; the two must stay equal for the expected texels to match the file.
            for (int x : xs) samples.push_back((Grey(p.at(x, y)) * levels + 127) / 255);
        }
        return PackRow(samples, depth);
    };

    Bytes raw;
    if (!o.interlaced) {
        std::vector<int> xs;
        for (int x = 0; x < p.width; ++x) xs.push_back(x);
        for (int y = 0; y < p.height; ++y) {
            const Bytes row = rowOf(y, xs);
            raw.insert(raw.end(), row.begin(), row.end());
        }
    } else {
        // Adam7: seven passes over a grid of 8 x 8.
        static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        // Horizontal step first, then vertical, in the same order as the starting points above.
        static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        // The 5 x 3 picture gives 1, 1, 0, 1, 3, 4 and 5 texels over the seven passes, 15
        // together. The third pass starts at row 4, below the picture, and adds nothing.
        for (int pass = 0; pass < 7; ++pass) {
            std::vector<int> xs;
            for (int x = kStart[pass][0]; x < p.width; x += kStep[pass][0]) xs.push_back(x);
            // A pass without columns has no bytes at all, so not even the filter byte of a row may
            // be written.
            if (xs.empty()) continue;
            for (int y = kStart[pass][1]; y < p.height; y += kStep[pass][1]) {
                const Bytes row = rowOf(y, xs);
                raw.insert(raw.end(), row.begin(), row.end());
            }
        }
    }

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBe32(header, static_cast<std::uint32_t>(p.width));
    PutBe32(header, static_cast<std::uint32_t>(p.height));
    header.push_back(static_cast<std::uint8_t>(depth));
    header.push_back(static_cast<std::uint8_t>(o.colourType));
    // Compression method, filter method and interlace method; the first two have 0 as their one
    // defined value.
    header.push_back(0), header.push_back(0), header.push_back(o.interlaced ? 1 : 0);
    Chunk(out, "IHDR", header);
    if (o.colourType == 3) {
        Bytes plte;
        for (std::uint32_t c : palette) plte.push_back(R(c)), plte.push_back(G(c)), plte.push_back(B(c));
        // PNG wants the palette before the image data and tRNS between the two, so these chunks
        // have to stay in this order.
        Chunk(out, "PLTE", plte);
        if (o.transparency) {
            Bytes trns;
            for (std::uint32_t c : palette) trns.push_back(A(c));
            Chunk(out, "tRNS", trns);
        }
    } else if (o.transparency && o.colourType == 2) {
        Bytes trns;
        // Each key sample takes two bytes, high byte first. The zero high byte fits 8-bit images;
        // at 16 bits the samples repeat the value in both bytes and the key would not match.
        for (unsigned v : {R(keyed), G(keyed), B(keyed)}) trns.push_back(0), trns.push_back(static_cast<std::uint8_t>(v));
        Chunk(out, "tRNS", trns);
    }
    const Bytes data = Stored(raw);
    if (o.emptyDataChunks) {
        // Cuts the zlib stream wherever its middle falls, which readers must join again. For the 5
        // x 3 RGBA picture it has 2 + 5 + 63 + 4 = 74 bytes and is cut after 37, inside the stored
        // data.
        const auto half = data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2);
        Chunk(out, "IDAT", {});
        Chunk(out, "IDAT", Bytes(data.begin(), half));
        Chunk(out, "IDAT", {});
        Chunk(out, "IDAT", Bytes(half, data.end()));
        Chunk(out, "IDAT", {});
    } else {
        Chunk(out, "IDAT", data);
    }
    Chunk(out, "IEND", {});
    return out;
}

// ---- DDS ----

// An uncompressed DDS of 32 bits per pixel, with or without alpha, top-down.
Bytes Dds(const Picture& p, bool alpha) {
    Bytes out = {'D', 'D', 'S', ' '};
    // The header size, without the four letters before it. The fields that follow have to add up
    // to it, so the pixels start at byte 128.
    Put32(out, 124);
    Put32(out, 0x100F);  // caps, height, width, pitch, pixel format
    Put32(out, static_cast<std::uint32_t>(p.height));
    Put32(out, static_cast<std::uint32_t>(p.width));
    Put32(out, static_cast<std::uint32_t>(p.width) * 4);
    Put32(out, 0);  // depth
    Put32(out, 0);  // mip levels
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);                       // pixel format size
    Put32(out, alpha ? 0x41u : 0x40u);    // RGB, alpha pixels
    Put32(out, 0);                        // no four-character code
    Put32(out, 32);
    Put32(out, 0x00FF0000u), Put32(out, 0x0000FF00u), Put32(out, 0x000000FFu);
    Put32(out, alpha ? 0xFF000000u : 0u);
    Put32(out, 0x1000);  // a texture
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.at(x, y);
            // Blue first, to match the masks in the header. Without alpha the fourth byte is 0, so
            // a reader that takes it for alpha shows transparent texels where opaque ones are
            // expected.
            out.push_back(B(c)), out.push_back(G(c)), out.push_back(R(c)), out.push_back(alpha ? A(c) : 0);
        }
    return out;
}

// DXT1, DXT3 or DXT5 blocks of a picture: each block's end points are the
// largest and smallest 5-6-5 colour in it (and alpha), every texel the
// nearest of the four (eight) values between. `decoded` receives the texels
// a decoder gives back.
Bytes DdsBlocks(const Picture& p, unsigned kind, std::vector<std::uint32_t>& decoded) {
    // Rounded up to whole blocks: a 6 x 5 picture needs 2 x 2, which makes 32 bytes for DXT1 and
    // 64 for the others.
    const std::size_t across = static_cast<std::size_t>(p.width + 3) / 4, down = static_cast<std::size_t>(p.height + 3) / 4;
    const std::size_t blockBytes = kind == 1 ? 8 : 16;
    Bytes out = {'D', 'D', 'S', ' '};
    Put32(out, 124);
    Put32(out, 0x81007);  // caps, height, width, pixel format, linear size
    Put32(out, static_cast<std::uint32_t>(p.height));
    Put32(out, static_cast<std::uint32_t>(p.width));
    Put32(out, static_cast<std::uint32_t>(across * down * blockBytes));
    Put32(out, 0), Put32(out, 0);
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0x4);  // a four-character code
    out.insert(out.end(), {'D', 'X', 'T', static_cast<std::uint8_t>('0' + kind)});
    // The bit count and the four masks, unused when a four-character code names the format.
    for (int i = 0; i < 5; ++i) Put32(out, 0);
    Put32(out, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(out, 0);

    decoded.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0);
    auto widen = [](unsigned c) {
        const unsigned r = (c >> 11) & 31u, g = (c >> 5) & 63u, b = c & 31u;
        return std::array<unsigned, 3>{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
    };
    for (std::size_t by = 0; by < down; ++by) {
        for (std::size_t bx = 0; bx < across; ++bx) {
            std::uint32_t texel[16];
            for (int i = 0; i < 16; ++i) {
                // Where a block reaches past the picture, the last column or row is repeated, so
                // the filler adds no new colour to the end points. In the right-hand block of a
                // 6-wide picture the columns are 4, 5, 5 and 5.
                const int x = std::min(static_cast<int>(bx * 4) + i % 4, p.width - 1);
                const int y = std::min(static_cast<int>(by * 4) + i / 4, p.height - 1);
                texel[i] = p.at(x, y);
            }
            // These start at the opposite extremes, so the first texel sets both ends and c0 is
            // never below c1. Colours are compared as packed 5-6-5 numbers, where red counts most;
            // this is not an order of brightness.
            unsigned c0 = 0, c1 = 0xFFFF, a0 = 0, a1 = 255;
            for (std::uint32_t t : texel) {
                const unsigned c = (R(t) >> 3) << 11 | (G(t) >> 2) << 5 | (B(t) >> 3);
                c0 = std::max(c0, c), c1 = std::min(c1, c);
                a0 = std::max<unsigned>(a0, A(t)), a1 = std::min<unsigned>(a1, A(t));
            }
            const auto e0 = widen(c0), e1 = widen(c1);
            std::uint32_t colours[4];
            colours[0] = Argb(255, e0[0], e0[1], e0[2]);
            colours[1] = Argb(255, e1[0], e1[1], e1[2]);
            colours[2] = Argb(255, (2 * e0[0] + e1[0]) / 3, (2 * e0[1] + e1[1]) / 3, (2 * e0[2] + e1[2]) / 3);
            colours[3] = Argb(255, (e0[0] + 2 * e1[0]) / 3, (e0[1] + 2 * e1[1]) / 3, (e0[2] + 2 * e1[2]) / 3);
            // When c0 is not above c1, DXT1 switches to a mode whose fourth entry is transparent,
            // so with equal ends index 0 alone is used.
            const int usable = c0 > c1 ? 4 : 1;  // equal end points: every texel is the first
            unsigned alphas[8] = {a0, a1};
            // Entries 2 to 7 run from near a0 towards a1. With ends 255 and 135, entry 2 is (6 *
            // 255 + 135) / 7 = 237 and entry 7 is (255 + 6 * 135) / 7 = 152.
            for (unsigned i = 2; i < 8; ++i) alphas[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
            std::uint32_t colourBits = 0;
            std::uint64_t alphaBits = 0, explicitAlpha = 0;
            for (int i = 0; i < 16; ++i) {
                auto distance = [&](std::uint32_t c) {
                    return std::abs(R(c) - R(texel[i])) + std::abs(G(c) - G(texel[i])) + std::abs(B(c) - B(texel[i]));
                };
                int best = 0;
                // A tie keeps the lower index, because a later colour has to be strictly nearer.
                for (int k = 1; k < usable; ++k)
                    if (distance(colours[k]) < distance(colours[best])) best = k;
                // Two bits per texel, the top left one in the lowest bits and then row by row.
                colourBits |= static_cast<std::uint32_t>(best) << (2 * i);
                unsigned alpha = 255;
                if (kind == 3) {
                    explicitAlpha |= std::uint64_t{static_cast<unsigned>(A(texel[i]) >> 4u)} << (4 * i);
                    // Four bits widened to eight: 215 is stored as 13 and comes back as 13 * 17 =
                    // 221.
                    alpha = (A(texel[i]) >> 4u) * 17u;
                } else if (kind == 5) {
                    int bestAlpha = 0;
                    // Equal alpha ends would select the DXT5 mode with six blended values and
                    // fixed 0 and 255, so index 0 alone is used then. Otherwise an alpha of 215
                    // between the ends 255 and 135 takes entry 3, which is 220.
                    const int alphaCount = a0 > a1 ? 8 : 1;
                    for (int k = 1; k < alphaCount; ++k)
                        if (std::abs(static_cast<int>(alphas[k]) - A(texel[i])) <
                            std::abs(static_cast<int>(alphas[bestAlpha]) - A(texel[i])))
                            bestAlpha = k;
                    alphaBits |= std::uint64_t(bestAlpha) << (3 * i);
                    alpha = alphas[bestAlpha];
                }
                // Not clamped this time: texels that merely fill up the block are encoded but left
                // out of `decoded`, where they would overwrite other texels or fall past the end.
                const int x = static_cast<int>(bx * 4) + i % 4, y = static_cast<int>(by * 4) + i / 4;
                if (x < p.width && y < p.height)
                    decoded[static_cast<std::size_t>(y * p.width + x)] = (colours[best] & 0x00FFFFFFu) | alpha << 24;
            }
            // The eight bytes of alpha come before the colour part of the block; DXT1 has none.
            if (kind == 3) {
                for (int b = 0; b < 8; ++b) out.push_back(static_cast<std::uint8_t>(explicitAlpha >> (8 * b)));
            } else if (kind == 5) {
                out.push_back(static_cast<std::uint8_t>(a0));
                out.push_back(static_cast<std::uint8_t>(a1));
                for (int b = 0; b < 6; ++b) out.push_back(static_cast<std::uint8_t>(alphaBits >> (8 * b)));
            }
            Put16(out, c0);
            Put16(out, c1);
            Put32(out, colourBits);
        }
    }
    return out;
}

// ---- JPG ----

Bytes Jpg(const Picture& p) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.at(x, y);
            rgb.push_back(R(c)), rgb.push_back(G(c)), rgb.push_back(B(c));
        }
    Bytes out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            // The library may hand over the file in several pieces, so each call appends to the
            // `out` passed as its context.
            auto* bytes = static_cast<Bytes*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, p.width, p.height, 3, rgb.data(), 100);
    return out;
}

// A smooth picture for the lossy format, so that decoders agree closely.
std::uint32_t Smooth(int x, int y) { return Argb(255, 40 + x * 8, 60 + y * 10, 200 - x * 4 - y * 4); }

// A wide strip: a ramp of colours along x.
Picture Strip(int width) {
    Picture p;
    p.width = width;
    p.height = 1;
    // Red holds the low byte of x and green the next one, so each column up to 65535 has its own
    // colour and a reader that takes the wrong column is noticed. Column 16384 has red 0 and green
    // 64.
    p.at = [](int x, int) { return Argb(255, static_cast<unsigned>(x & 255), static_cast<unsigned>((x >> 8) & 255), 128); };
    return p;
}

}  // namespace

// Gives the texels of the file as a texture whose sides are limited to kLargestTextureSide, and
// its size in `width` and `height`. Each side is limited by itself, so a wide strip loses columns
// but no rows. The nearest source texel is taken without blending, and a picture within the limit
// comes back unchanged.
std::vector<std::uint32_t> TextureTexelsOf(const CorpusFile& file, int& width, int& height) {
    width = std::min(file.width, kLargestTextureSide);
    height = std::min(file.height, kLargestTextureSide);
    std::vector<std::uint32_t> texels;
    for (int y = 0; y < height; ++y) {
        // Multiplies in 64 bits, since an index times a large side can pass the range of int.
        // Rounding down keeps the result below the file's side.
        const auto sy = static_cast<std::size_t>(std::int64_t{y} * file.height / height);
        for (int x = 0; x < width; ++x) {
            const auto sx = static_cast<std::size_t>(std::int64_t{x} * file.width / width);
            texels.push_back(file.argb[sy * static_cast<std::size_t>(file.width) + sx]);
        }
    }
    return texels;
}

// Writes the files into `folder`, which must already exist because ofstream does not create it,
// and returns in the same order what a reader should give for each.
std::vector<CorpusFile> WriteFormatCorpus(const std::string& folder) {
    std::vector<CorpusFile> files;
    auto write = [&](const std::string& name, const Bytes& bytes, CorpusFile expected) {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Sets the name here, so the entry and the file on disk agree even when the caller left it
        // empty, as the DXT cases do.
        expected.name = name;
        files.push_back(std::move(expected));
    };
    const Picture picture;

    // BMP
    struct BmpCase {
        const char* name;
        BmpOptions options;
        // May be null only where Bmp sets the mapping itself, for depths of 8 bits and less and
        // for 16; the other cases have to name one.
        std::function<std::uint32_t(std::uint32_t)> seen;
    };
    const std::array<std::uint32_t, 4> argbMasks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const std::array<std::uint32_t, 4> rgb565 = {0xF800u, 0x07E0u, 0x001Fu, 0u};
    const BmpCase bmpCases[] = {
        {"bmp_24.bmp", {24, false, 40, 0, {}}, Opaque},
        {"bmp_24_top_down.bmp", {24, true, 40, 0, {}}, Opaque},
        {"bmp_32.bmp", {32, false, 40, 0, {}}, Kept},
        {"bmp_32_v4_alpha.bmp", {32, false, 108, 3, argbMasks}, Kept},
        {"bmp_32_v5_alpha.bmp", {32, false, 124, 3, argbMasks}, Kept},
        {"bmp_16_555.bmp", {16, false, 40, 0, {}}, nullptr},
        {"bmp_16_565.bmp", {16, false, 40, 3, rgb565}, nullptr},
        {"bmp_8.bmp", {8, false, 40, 0, {}}, nullptr},
        {"bmp_4.bmp", {4, false, 40, 0, {}}, nullptr},
        {"bmp_1.bmp", {1, false, 40, 0, {}}, nullptr},
        {"bmp_8_rle.bmp", {8, false, 40, 1, {}}, nullptr},
        {"bmp_4_rle.bmp", {4, false, 40, 2, {}}, nullptr},
        {"bmp_24_os2.bmp", {24, false, 12, 0, {}}, Opaque},
        {"bmp_8_top_down.bmp", {8, true, 40, 0, {}}, nullptr},
    };
    for (const BmpCase& c : bmpCases) {
        std::function<std::uint32_t(std::uint32_t)> seen = c.seen;
        // Has to run before Expect, because it may fill in `seen`. A copy is passed since the
        // table is const.
        const Bytes bytes = Bmp(picture, c.options, seen);
        write(c.name, bytes, Expect(c.name, picture, seen));
    }

    // TGA
    struct TgaCase {
        const char* name;
        TgaOptions options;
        std::function<std::uint32_t(std::uint32_t)> seen;
    };
    const TgaCase tgaCases[] = {
        {"tga_24.tga", {2, 24, 0, false, false}, Opaque},
        {"tga_32.tga", {2, 32, 0, false, false}, Kept},
        {"tga_24_rle.tga", {10, 24, 0, false, false}, Opaque},
        {"tga_32_rle.tga", {10, 32, 0, false, false}, Kept},
        {"tga_32_top_down.tga", {2, 32, 0, true, false}, Kept},
        {"tga_32_right_to_left.tga", {2, 32, 0, false, true}, Kept},
        {"tga_8_grey.tga", {3, 8, 0, false, false}, GreyOpaque},
        {"tga_8_grey_rle.tga", {11, 8, 0, false, false}, GreyOpaque},
        {"tga_8_mapped.tga", {1, 8, 24, false, false}, Opaque},
        {"tga_8_mapped_rle.tga", {9, 8, 24, false, false}, Opaque},
        {"tga_8_mapped_32.tga", {1, 8, 32, false, false}, Opaque},
        {"tga_8_mapped_16.tga", {1, 8, 16, false, false}, [](std::uint32_t c) { return As555(Opaque(c), true); }},
        {"tga_16.tga", {2, 16, 0, false, false}, [](std::uint32_t c) { return As555(c, true); }},
        {"tga_16_rle.tga", {10, 16, 0, false, false}, [](std::uint32_t c) { return As555(c, true); }},
        {"tga_15.tga", {2, 15, 0, false, false}, [](std::uint32_t c) { return As555(c, false); }},
    };
    for (const TgaCase& c : tgaCases) write(c.name, Tga(picture, c.options), Expect(c.name, picture, c.seen));
    // Widths around 16384 and 32768, and the largest that the 16-bit width field can hold.
    for (int width : {16384, 16385, 32768, 65535}) {
        const Picture strip = Strip(width);
        const std::string name = "tga_32_wide_" + std::to_string(width) + ".tga";
        write(name, Tga(strip, {2, 32, 0, false, false}), Expect(name, strip, Kept));
    }

    // PNG
    struct PngCase {
        const char* name;
        PngOptions options;
    };
    const PngCase pngCases[] = {
        {"png_rgba_8.png", {6, 8, false, false}},     {"png_rgb_8.png", {2, 8, false, false}},
        {"png_grey_8.png", {0, 8, false, false}},     {"png_grey_alpha_8.png", {4, 8, false, false}},
        {"png_palette_8.png", {3, 8, false, false}},  {"png_palette_4.png", {3, 4, false, false}},
        {"png_palette_8_trns.png", {3, 8, true, false}}, {"png_rgb_8_trns.png", {2, 8, true, false}},
        {"png_grey_1.png", {0, 1, false, false}},     {"png_grey_2.png", {0, 2, false, false}},
        {"png_grey_4.png", {0, 4, false, false}},     {"png_grey_16.png", {0, 16, false, false}},
        {"png_rgb_16.png", {2, 16, false, false}},    {"png_rgba_16.png", {6, 16, false, false}},
        {"png_grey_alpha_16.png", {4, 16, false, false}}, {"png_rgba_8_interlaced.png", {6, 8, false, true}},
        {"png_rgba_8_empty_idat.png", {6, 8, false, false, true}},
    };
    for (const PngCase& c : pngCases) {
        std::function<std::uint32_t(std::uint32_t)> seen;
        const Bytes bytes = Png(picture, c.options, seen);
        write(c.name, bytes, Expect(c.name, picture, seen));
    }
    {
        // 1-bit palette: two colours.
        Picture two = picture;
        // Reduced to black and white before it is written, so the palette of two entries holds
        // each colour that occurs and none falls back to entry 0.
        two.at = [](int x, int y) { return BlackOrWhite(PictureTexel(x, y)); };
        std::function<std::uint32_t(std::uint32_t)> seen;
        const Bytes bytes = Png(two, {3, 1, false, false}, seen);
        write("png_palette_1.png", bytes, Expect("png_palette_1.png", two, seen));
    }

    // DDS
    write("dds_argb.dds", Dds(picture, true), Expect("dds_argb.dds", picture, Kept));
    write("dds_xrgb.dds", Dds(picture, false), Expect("dds_xrgb.dds", picture, Opaque));

    // Compressed DDS of a smooth 6 x 5 picture (partly filled blocks at the
    // right and bottom), its alpha falling across.
    {
        Picture smooth;
        smooth.width = 6;
        smooth.height = 5;
        smooth.at = [](int x, int y) {
            // At the far corner, x = 5 and y = 4, these are 55, 230, 80 and 200; a larger picture
            // would need smaller steps to keep them within 0 to 255.
            return Argb(static_cast<unsigned>(255 - 40 * x), static_cast<unsigned>(30 + 40 * x),
                        static_cast<unsigned>(200 - 30 * y), static_cast<unsigned>(60 + 20 * x + 10 * y));
        };
        for (unsigned kind : {1u, 3u, 5u}) {
            std::vector<std::uint32_t> decoded;
            Picture picked = smooth;
            // Drops the alpha before encoding, so that DXT1 does not have to hold what its blocks
            // have no room for.
            if (kind == 1) picked.at = [smooth](int x, int y) { return Opaque(smooth.at(x, y)); };
            const Bytes bytes = DdsBlocks(picked, kind, decoded);
            CorpusFile expected;
            expected.width = smooth.width;
            expected.height = smooth.height;
            // The encoder's own list is taken in place of a mapping through Expect, since the
            // result for a texel depends on the other texels of its block.
            expected.argb = decoded;
            expected.tolerance = 2;  // decoders round the colours between the end points differently
            write("dds_dxt" + std::to_string(kind) + ".dds", bytes, expected);
        }
    }

    // JPG
    Picture smooth = picture;
    smooth.at = Smooth;
    // The one case compared with a tolerance of 4, because JPG does not keep the texels exactly
    // even at quality 100.
    write("jpg_baseline.jpg", Jpg(smooth), Expect("jpg_baseline.jpg", smooth, Opaque, 4));
    {
        const Picture wide = Strip(16385);
        std::function<std::uint32_t(std::uint32_t)> seen;
        const Bytes bytes = Png(wide, {2, 8, false, false}, seen);
        write("png_rgb_8_wide_16385.png", bytes, Expect("png_rgb_8_wide_16385.png", wide, seen));
        BmpOptions bmp;
        // `seen` is passed because the parameter needs it; a 24-bit file leaves it alone, so the
        // next line names Opaque itself.
        const Bytes bmpBytes = Bmp(wide, bmp, seen);
        write("bmp_24_wide_16385.bmp", bmpBytes, Expect("bmp_24_wide_16385.bmp", wide, Opaque));
    }
    // What Wine's d3dx9 was seen to refuse, and where its texels are wrong.
    static const char* const kRefused[] = {
        "tga_32_right_to_left.tga", "tga_16.tga", "tga_16_rle.tga", "tga_15.tga", "png_grey_1.png",
        "png_grey_2.png", "png_grey_4.png", "png_grey_16.png", "png_rgb_16.png", "png_rgba_16.png",
        "png_grey_alpha_16.png",
    };
    static const char* const kWrongTexels[] = {
        "bmp_4.bmp", "bmp_1.bmp", "png_palette_4.png", "png_palette_1.png", "tga_8_mapped.tga", "tga_8_mapped_rle.tga",
    };
    for (CorpusFile& file : files) {
        // Files are matched by their exact names, so renaming a case above means renaming it in
        // these lists too, or its flag silently stays at the default.
        for (const char* name : kRefused) file.d3dxReads = file.d3dxReads && file.name != name;
        for (const char* name : kWrongTexels) file.d3dxTexelsWrong = file.d3dxTexelsWrong || file.name == name;
    }
    return files;
}

}  // namespace pgfx::testing
