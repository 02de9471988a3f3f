// Decoding every file variant the loader reads, texel by texel, and refusing
// every kind of bad file without crashing or allocating what the file claims.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "image/image_decode.h"
#include "image/image_fixtures.h"

// Builds small TGA, PNG, BMP and JPG files in memory, runs them through image::DecodeImage and
// compares the result with pictures computed from the same source texels. Good files go through
// Decode, and ExpectTexels checks whole pictures against a pattern reduced to what the file can
// carry. Bad files call DecodeImage directly, because Decode counts a refusal as a test failure.
// Many of the bad files are valid ones cut short or patched at fixed offsets, so they depend on
// the layout that the fixture writers produce. The last tests read real files in a temporary
// folder through LoadImageFile.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace pgfx::testing {
namespace {

using image::DecodedImage;
using image::FileFormat;
using image::PixelLayout;

// A failed decode is recorded but does not end the test, so the caller still receives `out` and
// carries on with its own checks. The reason shows up in the failure text only if the caller
// passes a string for it.
DecodedImage Decode(const Bytes& bytes, std::string* error = nullptr) {
    DecodedImage out;
    const bool ok = image::DecodeImage(bytes.data(), bytes.size(), out, error);
    EXPECT_TRUE(ok) << (error ? *error : "");
    return out;
}

// The ASSERT lines return from this helper alone: a size mismatch skips the texel checks here
// while the calling test runs on.
void ExpectTexels(const image::Image& expected, const image::Image& actual, int tolerance = 0) {
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    const auto comparison = image::Compare(expected, actual, tolerance);
    EXPECT_TRUE(comparison.same) << comparison.differingPixels << " texels differ, by up to "
                                 << comparison.largestDifference;
    // With no tolerance the words must match bit for bit, whatever Compare counts as a difference.
    if (tolerance == 0) {
        EXPECT_EQ(expected.argb, actual.argb);
    }
}

// bits, run-length encoded, top-down origin
class TgaVariant : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {};

TEST_P(TgaVariant, DecodesEveryTexelInPlace) {
    const auto [bits, rle, topDown] = GetParam();
    const image::Image pattern = PatternImage();
    // The last flag asks for right-to-left storage, which the decoder refuses, so it stays false
    // here.
    const Bytes file = MakeTga(pattern, {bits, rle, topDown, false});
    const DecodedImage decoded = Decode(file);

    EXPECT_EQ(decoded.format, FileFormat::Tga);
    // Each depth keeps a different part of the pattern. The texel 0xC0123456 is expected as
    // 0xFF121212 at 8 bits (red as grey), as 0xFF123456 at 24 bits (opaque) and unchanged at 32
    // bits.
    if (bits == 8) {
        EXPECT_EQ(decoded.layout, PixelLayout::Grey);
        ExpectTexels(GreyOf(pattern), decoded.image);
    } else if (bits == 24) {
        EXPECT_EQ(decoded.layout, PixelLayout::Rgb);
        ExpectTexels(PatternImage(false), decoded.image);
    } else {
        EXPECT_EQ(decoded.layout, PixelLayout::Argb);
        ExpectTexels(pattern, decoded.image);
    }
}

INSTANTIATE_TEST_SUITE_P(AllDepthsEncodingsAndOrigins, TgaVariant,
                         ::testing::Combine(::testing::Values(8, 24, 32), ::testing::Bool(), ::testing::Bool()));

// D3DX refuses TGA files stored right to left, so the stand-in does too.
TEST(TgaDecode, RightToLeftImagesAreRefused) {
    DecodedImage decoded;
    const Bytes tga = MakeTga(PatternImage(), {32, true, true, true});
    std::string error;
    EXPECT_FALSE(image::DecodeImage(tga.data(), tga.size(), decoded, &error));
    // Any other refusal would return false too, so the message has to show that the storage order
    // was the cause.
    EXPECT_NE(error.find("right-to-left"), std::string::npos) << error;
}

TEST(TgaDecode, ImageIdAndUnusedColourMapAreSkipped) {
    const image::Image pattern = PatternImage();
    Bytes file = MakeTga(pattern, {32, false, false, false});
    // A 3-byte image ID and a colour map of two 24-bit entries before the pixels.
    file[0] = 3;
    // Byte 1 announces a colour map, byte 5 is the low byte of its entry count and byte 7 the bits
    // per entry. The decoder must skip 3 + 2 * 24 / 8 = 9 bytes.
    file[1] = 1;
    file[5] = 2;
    file[7] = 24;
    // The TGA header takes 18 bytes, so the extra data lands just before the pixels. If it were
    // not skipped, every texel would be read 9 bytes too early.
    file.insert(file.begin() + 18, {'I', 'D', '!', 1, 2, 3, 4, 5, 6});
    ExpectTexels(pattern, Decode(file).image);
}

// One encoder setting and what the decoder must report for it. The test also derives the expected
// picture from `components`, so it has to agree with expectedLayout: 4 with Argb, 3 with Rgb, 1
// with Grey.
struct StbCase {
    const char* name;
    StbFormat format;
    int components;
    FileFormat expectedFormat;
    PixelLayout expectedLayout;
    int tolerance;  // JPG is lossy
};

class StbVariant : public ::testing::TestWithParam<StbCase> {};

TEST_P(StbVariant, DecodesWithLayoutFromTheFile) {
    const StbCase& c = GetParam();
    // JPG blurs sharp edges, so it gets a picture of flat 8x8 blocks.
    image::Image source = PatternImage();
    // JPG codes pixels in 8x8 blocks, so each pattern texel is enlarged to fill exactly one: 4x3
    // becomes 32x24, and pixel (9, 17) takes texel (1, 2). No edge falls inside a block.
    if (c.format == StbFormat::Jpg) {
        image::Image blocks;
        blocks.width = 32;
        blocks.height = 24;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) blocks.argb.push_back(source.at(x / 8, y / 8));
        source = blocks;
    }
    image::Image expected = source;
    for (std::uint32_t& texel : expected.argb) {
        // The multiplication copies red into the three colour bytes and leaves alpha 0, so the
        // opaque alpha must be set afterwards: 0xC0123456 becomes 0x00121212, then 0xFF121212.
        if (c.components == 1) texel = ((texel >> 16) & 0xFFu) * 0x010101u;
        if (c.components != 4) texel |= 0xFF000000u;
    }

    const DecodedImage decoded = Decode(MakeWithStb(source, c.format, c.components));
    EXPECT_EQ(decoded.format, c.expectedFormat);
    EXPECT_EQ(decoded.layout, c.expectedLayout);
    ExpectTexels(expected, decoded.image, c.tolerance);
}

// The case names become test name suffixes, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    PngBmpJpg, StbVariant,
    ::testing::Values(StbCase{"PngRgba", StbFormat::Png, 4, FileFormat::Png, PixelLayout::Argb, 0},
                      StbCase{"PngRgb", StbFormat::Png, 3, FileFormat::Png, PixelLayout::Rgb, 0},
                      StbCase{"PngGrey", StbFormat::Png, 1, FileFormat::Png, PixelLayout::Grey, 0},
                      StbCase{"Bmp24", StbFormat::Bmp, 3, FileFormat::Bmp, PixelLayout::Rgb, 0},
                      StbCase{"Bmp32", StbFormat::Bmp, 4, FileFormat::Bmp, PixelLayout::Argb, 0},
                      StbCase{"JpgColour", StbFormat::Jpg, 3, FileFormat::Jpg, PixelLayout::Rgb, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngDecode, TransparencyChunkMakesAnRgbImageCarryAlpha) {
    const image::Image opaque = PatternImage(false);
    Bytes file = MakeWithStb(opaque, StbFormat::Png, 3);
    // tRNS for RGB names one colour that becomes fully transparent: 0xFF0000.
    Bytes trns = {0, 0xFF, 0, 0, 0, 0};
    Bytes chunk;
    AppendPngChunk(chunk, "tRNS", trns, static_cast<std::uint32_t>(trns.size()));
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, body 13, CRC 4).
    // Inserting at 33 puts tRNS ahead of the image data, where PNG requires it.
    file.insert(file.begin() + 8 + 25, chunk.begin(), chunk.end());

    const DecodedImage decoded = Decode(file);
    EXPECT_EQ(decoded.layout, PixelLayout::Argb);
    // The keyed colour loses its alpha but keeps its red; the green texel does not match the key
    // and stays opaque.
    EXPECT_EQ(decoded.image.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(decoded.image.at(2, 0), 0xFF00FF00u);
}

// `keep` must not exceed the current size, since resize would then pad with zeros instead of
// cutting. A 32-bit TGA of the pattern has 18 + 4 * 12 = 66 bytes, so keeping 65 loses one byte of
// the last texel.
Bytes Truncated(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Each declared chunk length matches its body, so the chunks are well formed and the size in the
// header is what clashes with the 8 bytes of image data.
Bytes PngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes png = PngSignature();
    AppendPngChunk(png, "IHDR", PngHeaderBody(width, height), 13);
    AppendPngChunk(png, "IDAT", {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, 8);
    AppendPngChunk(png, "IEND", {}, 0);
    return png;
}

// Patches the size of a valid 1x1 file, low byte first, while its pixel data stays at one texel.
// Each side is cut to 16 bits, so 65535 is the largest that fits; 8192 is stored as 0x00, 0x20.
Bytes TgaHeaderDeclaring(unsigned width, unsigned height) {
    image::Image one;
    one.width = 1;
    one.height = 1;
    one.argb = {0xFFFFFFFFu};
    Bytes tga = MakeTga(one, {32, false, false, false});
    tga[12] = static_cast<std::uint8_t>(width);
    tga[13] = static_cast<std::uint8_t>(width >> 8);
    tga[14] = static_cast<std::uint8_t>(height);
    tga[15] = static_cast<std::uint8_t>(height >> 8);
    return tga;
}

// `make` is a plain function pointer, so the lambdas below cannot capture anything. The bytes are
// built when the test runs, not when it is registered.
struct BadCase {
    const char* name;
    Bytes (*make)();
};

class BadData : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadData, IsRefusedWithAReason) {
    const Bytes bytes = GetParam().make();
    DecodedImage out;
    std::string error;
    EXPECT_FALSE(image::DecodeImage(bytes.data(), bytes.size(), out, &error));
    EXPECT_FALSE(error.empty());
    // A refusal must not hand back partly decoded texels.
    EXPECT_TRUE(out.image.argb.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, BadData,
    ::testing::Values(
        BadCase{"Empty", [] { return Bytes{}; }},
        BadCase{"Text", [] {
                    const char* text = "this is not an image, whatever its name says";
                    return Bytes(text, text + std::strlen(text));
                }},
        BadCase{"PseudoRandomBytes", [] {
                    Bytes b(4096);
                    std::uint32_t x = 1;
                    // The fixed start value gives the same bytes on every run. Unsigned arithmetic
                    // wraps, and bits 16 to 23 are kept: the first x is 2745024, which gives the
                    // byte 41.
                    for (auto& byte : b) byte = static_cast<std::uint8_t>((x = x * 214013u + 2531011u) >> 16);
                    return b;
                }},
        BadCase{"TgaTruncatedPixels",
                [] { return Truncated(MakeTga(PatternImage(), {32, false, false, false}), 18 + 4 * 12 - 1); }},
        BadCase{"TgaTruncatedRunLength", [] {
                    const Bytes full = MakeTga(PatternImage(), {24, true, false, false});
                    // Only the last packet is incomplete; the ones before it still decode.
                    return Truncated(full, full.size() - 1);
                }},
        BadCase{"TgaRunPastTheImage", [] {
                    Bytes tga = MakeTga(PatternImage(), {24, true, false, false});
                    tga.insert(tga.end(), {0xFF, 1, 2, 3});  // harmless trailing run...
                    // The top bit marks a run and the low seven bits hold the count less one, so
                    // 0xFF means 127 + 1 = 128 pixels in an image of 4 * 3 = 12.
                    tga[18] = 0xFF;  // ...but the first packet now claims 128 pixels
                    return tga;
                }},
        BadCase{"TgaHeaderOnly", [] { return Truncated(MakeTga(PatternImage(), {32, false, false, false}), 18); }},
        BadCase{"TgaZeroWidth", [] { return TgaHeaderDeclaring(0, 1); }},
        BadCase{"Tga65535Square", [] { return TgaHeaderDeclaring(65535, 65535); }},
        BadCase{"TgaColourMapped", [] {
                    Bytes tga = TgaHeaderDeclaring(1, 1);
                    // Image type 1 is colour-mapped, and byte 16 makes the pixels 8-bit indices.
                    tga[2] = 1;
                    tga[16] = 8;
                    return tga;
                }},
        BadCase{"PngTruncated", [] {
                    const Bytes full = MakeWithStb(PatternImage(), StbFormat::Png, 4);
                    return Truncated(full, full.size() / 2);
                }},
        BadCase{"PngWithoutEnd", [] {
                    const Bytes full = MakeWithStb(PatternImage(), StbFormat::Png, 4);
                    // The closing IEND chunk has no body, so it is exactly 12 bytes: length, type
                    // and CRC. All the image data is still present.
                    return Truncated(full, full.size() - 12);
                }},
        BadCase{"Png100000Square", [] { return PngDeclaring(100000, 100000); }},
        BadCase{"Png16384Square", [] { return PngDeclaring(16384, 16384); }},
        BadCase{"PngChunkClaimingAGigabyte", [] {
                    Bytes png = PngSignature();
                    AppendPngChunk(png, "IHDR", PngHeaderBody(64, 64), 13);
                    // The declared length is written independently of the body: it says 2^30 bytes
                    // while two follow.
                    AppendPngChunk(png, "IDAT", {0x78, 0x01}, 1u << 30);
                    AppendPngChunk(png, "IEND", {}, 0);
                    return png;
                }},
        BadCase{"BmpTruncatedRows", [] {
                    const Bytes full = MakeWithStb(PatternImage(), StbFormat::Bmp, 3);
                    // A 24-bit row of 4 pixels is 12 bytes and needs no padding, so the cut
                    // removes real pixel data.
                    return Truncated(full, full.size() - 4);
                }},
        BadCase{"Bmp100000Square", [] { return BmpHeaderOnly(100000, 100000); }},
        // An unknown compression value over no pixel data: stb_image would
        // read 3072x4096 pixels of zeros past the end.
        BadCase{"BmpUnknownCompression", [] {
                    Bytes bmp = BmpHeaderOnly(3072, 4096);
                    // Byte 30 is the low byte of the compression field, which BmpHeaderOnly leaves
                    // at 0 for uncompressed.
                    bmp[30] = 0x20;
                    return bmp;
                }},
        BadCase{"JpgTruncated", [] {
                    const Bytes full = MakeWithStb(PatternImage(), StbFormat::Jpg, 3);
                    return Truncated(full, full.size() / 2);
                }},
        BadCase{"JpgSignatureOnly", [] { return Bytes{0xFF, 0xD8, 0xFF, 0xE0}; }},
        // A scan naming Huffman tables 2 and 3, which the file never defines.
        BadCase{"JpgUndefinedHuffmanTable", [] {
                    Bytes jpg = MakeWithStb(PatternImage(), StbFormat::Jpg, 3);
                    for (std::size_t i = 0; i + 5 < jpg.size(); ++i) {
                        // After the FF DA marker come two length bytes, the component count, the
                        // first component's id and then its table byte, with the DC table in the
                        // high four bits and the AC table in the low four.
                        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) {
                            jpg[i + 6] = 0x23;  // first component's DC and AC table
                            break;
                        }
                    }
                    return jpg;
                }},
        // Huffman code counts adding up to 300: stb_image 2.27 writes past its tables.
        BadCase{"JpgHuffmanCountsAbove256", [] {
                    // The segment length 0x013F is 319: 2 length bytes, 1 table byte, 16 counts
                    // and 300 symbol bytes. The first two counts, 255 and 45, already pass 256
                    // together.
                    Bytes jpg = {0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x3F, 0x00, 255, 45};
                    jpg.resize(jpg.size() + 14 + 300, 0x01);
                    jpg.insert(jpg.end(), {0xFF, 0xD9});
                    return jpg;
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A 1x1 PNG whose compressed data expands to 32 MiB: stb_image would grow its
// buffer to hold all of it; an image of one pixel needs a few bytes.
TEST(PngDecode, DataExpandingFarBeyondTheImageIsRefused) {
    std::vector<unsigned char> zeros(32u << 20, 0);
    int length = 0;
    unsigned char* deflated = stbi_zlib_compress(zeros.data(), static_cast<int>(zeros.size()), &length, 5);
    ASSERT_NE(deflated, nullptr);
    Bytes png = PngSignature();
    AppendPngChunk(png, "IHDR", PngHeaderBody(1, 1), 13);
    AppendPngChunk(png, "IDAT", Bytes(deflated, deflated + length), static_cast<std::uint32_t>(length));
    AppendPngChunk(png, "IEND", {}, 0);
    // The compressed bytes were copied into `png`, so the buffer, which belongs to the caller, can
    // go.
    std::free(deflated);

    DecodedImage out;
    EXPECT_FALSE(image::DecodeImage(png.data(), png.size(), out, nullptr));
}

// Headers declaring big images over a few bytes of data: refused from the
// header, before any pixel memory is asked for.
TEST(ImageDecode, DataTooShortForTheDeclaredSizeIsRefusedUpFront) {
    // The reason is part of each case so that a refusal for some other fault does not pass. The
    // lambdas are called on the spot, so all files exist before the loop starts.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"png", PngDeclaring(8192, 8192), "more pixels than its data"},
        {"tga rle", [] {
             Bytes tga = TgaHeaderDeclaring(8192, 8192);
             // Type 10 is run-length encoded true colour, where file size alone does not give the
             // pixel count.
             tga[2] = 10;
             return tga;
         }(), "truncated"},
        {"jpg", [] {
             Bytes jpg = MakeWithStb(PatternImage(), StbFormat::Jpg, 3);
             for (std::size_t i = 0; i + 8 < jpg.size(); ++i) {
                 if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {  // frame header: height, then width
                     // The offsets skip the marker, two length bytes and the precision byte. Both
                     // sides are stored high byte first, so 0x20, 0x00 is 8192.
                     jpg[i + 5] = 0x20, jpg[i + 6] = 0x00, jpg[i + 7] = 0x20, jpg[i + 8] = 0x00;
                     break;
                 }
             }
             return jpg;
         }(), "more pixels than its data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage out;
        std::string error;
        EXPECT_FALSE(image::DecodeImage(c.bytes.data(), c.bytes.size(), out, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ImageFiles, MissingDirectoryAndEmptyFilesSayWhatIsWrong) {
    TempDir dir;
    const std::string empty = dir.write("empty.png", {});
    // A directory with an image's name exists on disk, so a check for existence alone would let it
    // through.
    std::filesystem::create_directories(dir.file("folder.png"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.file("missing.png"), "not found"},
        {dir.file("no/such/folder.png"), "not found"},
        {dir.file("folder.png"), "directory"},
        {empty, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        image::Image out;
        std::string error;
        EXPECT_FALSE(image::LoadImageFile(c.path, out, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ImageFiles, LoadImageFileReadsAWrittenFixture) {
    TempDir dir;
    const image::Image pattern = PatternImage();
    image::Image out;
    // The pattern's alpha varies, so comparing whole words also proves that alpha survives the
    // trip through the file.
    ASSERT_TRUE(image::LoadImageFile(dir.write("p.tga", MakeTga(pattern, {32, true, false, false})), out));
    EXPECT_EQ(out.argb, pattern.argb);
}

}  // namespace
}  // namespace pgfx::testing
