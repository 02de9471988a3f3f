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
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + std::size_t{length};
    }
    // Deflate expands at most 1032 times, so data too short to hold the
    // declared pixels is refused before the decoder allocates for them.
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
    } else if (IsBmp(data, size) || IsJpg(data, size)) {
        const bool bmp = IsBmp(data, size);
        if (bmp && !CheckBmpLength(data, size, error)) return false;
        if (!bmp && !CheckJpgSegments(data, size, error)) return false;
        int width = 0, height = 0, components = 0;
        if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components))
            return Fail(error, std::string(bmp ? "bad BMP header: " : "bad JPG header: ") + stbi_failure_reason());
        facts.width = width;
        facts.height = height;
        facts.layout = LayoutFromComponents(components);
        // Every 8x8 block of a JPG takes at least one bit of coded data.
        const std::uint64_t blocks = (static_cast<std::uint64_t>(width) + 7) / 8 * ((static_cast<std::uint64_t>(height) + 7) / 8);
        if (!bmp && std::uint64_t{size} * 8 < blocks) return Fail(error, "JPG declares more pixels than its data can hold");
        out.format = bmp ? FileFormat::Bmp : FileFormat::Jpg;
    } else if (LooksLikeTga(data, size)) {
        return DecodeTga(data, size, out, error);
    } else {
        return Fail(error, "unknown image format (PNG, BMP, JPG and TGA are read)");
    }

    if (!ImageSizeAllowed(facts.width, facts.height)) {
        return Fail(error, "image declares " + std::to_string(facts.width) + "x" + std::to_string(facts.height) +
                               " pixels, more than the " + std::to_string(kMaxImageSide) + " per side or " +
                               std::to_string(kMaxImagePixels) + " in total accepted");
    }
    out.layout = facts.layout;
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
