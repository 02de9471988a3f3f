// The D3DX stand-in: image information and texture creation for every file
// variant, the failures the texture cache relies on, and Windows file names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "d3d9/software_device.h"
#include "d3dx/fake_device.h"
#include "image/image_fixtures.h"
#include "pgfx_platform.h"

namespace pgfx::testing {
namespace {

// Writes small pictures to a scratch folder, loads them by name through the D3DX calls and
// compares the outcome with the picture they were made from. CreateDefault is the shared way in:
// it fixes the mip, pool and filter arguments, so a test varies only the size, the colour key (0
// means none) and the extra outputs. FakeDevice records what the loader asked for and counts live
// textures, which exposes leaks and needless creations. Its texture deletes itself on the last
// Release, so texels must be read before that call.
HRESULT CreateDefault(IDirect3DDevice9* device, const std::string& file, IDirect3DTexture9** texture,
                      D3DXIMAGE_INFO* srcinfo = nullptr, D3DCOLOR colorkey = 0, UINT width = D3DX_DEFAULT_NONPOW2,
                      UINT height = D3DX_DEFAULT_NONPOW2) {
    // The arguments the texture cache passes.
    return D3DXCreateTextureFromFileExA(device, file.c_str(), width, height, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                        D3DX_FILTER_POINT, D3DX_FILTER_POINT, colorkey, srcinfo, nullptr, texture);
}

// One row of the table below: a way to build a file and what both calls must say about it. The
// information reports the format stored in the file, while the texture has one the loader chose,
// so the two are kept apart: a grey PNG is L8 in the first and X8R8G8B8 in the second.
struct FormatCase {
    const char* name;
    Bytes (*make)();
    D3DFORMAT infoFormat;
    D3DXIMAGE_FILEFORMAT fileFormat;
    D3DFORMAT textureFormat;
    image::Image (*expectedTexels)();
    int tolerance;
};

// Wrappers without parameters, because expectedTexels is a plain function pointer and cannot carry
// PatternImage's argument.
image::Image Opaque() { return PatternImage(false); }
image::Image WithAlpha() { return PatternImage(true); }
image::Image Grey() { return GreyOf(PatternImage()); }

class FileVariant : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FileVariant, InformationAndTextureFollowTheFile) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("image", c.make());

    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 3u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, c.infoFormat);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, c.fileFormat);

    FakeDevice device;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO srcinfo{};
    ASSERT_EQ(CreateDefault(&device, path, &texture, &srcinfo), D3D_OK);
    ASSERT_EQ(texture, device.lastTexture);
    EXPECT_EQ(device.lastCreate.width, 4u);
    EXPECT_EQ(device.lastCreate.height, 3u);
    EXPECT_EQ(device.lastCreate.levels, 1u);
    EXPECT_EQ(device.lastCreate.pool, D3DPOOL_MANAGED);
    EXPECT_EQ(device.lastCreate.format, c.textureFormat);
    // Both structs start zeroed, so a byte comparison shows that the optional output carries the
    // same information as the separate call.
    EXPECT_EQ(std::memcmp(&srcinfo, &info, sizeof info), 0);

    const FakeTexture& stored = *device.lastTexture;
    EXPECT_FALSE(stored.isLocked);
    // One unlock and no open lock mean that the loader took the lock once and gave it back.
    EXPECT_EQ(stored.unlocks, 1);
    // A row holds 4 * 4 = 16 bytes of texels and the pitch is 28, so bytes 16 to 27 of each row
    // must still be the marker.
    EXPECT_TRUE(stored.PaddingUntouched());
    const image::Image expected = c.expectedTexels();
    for (UINT y = 0; y < 3; ++y) {
        for (UINT x = 0; x < 4; ++x) {
            SCOPED_TRACE(::testing::Message() << "texel " << x << "," << y);
            const std::uint32_t got = stored.Texel(x, y), want = expected.at(x, y);
            if (c.tolerance == 0) {
                EXPECT_EQ(got, want);
            } else {
                // Channels are compared one at a time, at shifts 0, 8, 16 and 24, because a small
                // error in a high channel is a huge difference in the whole number.
                for (int shift = 0; shift < 32; shift += 8)
                    EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF),
                                c.tolerance);
            }
        }
    }
    // The fake starts with one reference, so this Release reaches zero only if the loader kept
    // none of its own. `stored` dangles from here on.
    texture->Release();
    EXPECT_EQ(device.liveTextures, 0);
}

// Every picture here must be 4 x 3, since the test body has that size written in. The name becomes
// the test's suffix, so it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, FileVariant,
    ::testing::Values(
        // The 24-bit TGA case: R8G8B8 in the information, X8R8G8B8 (alpha 255) in the texture.
        FormatCase{"Tga24", [] { return MakeTga(PatternImage(), {24, false, false, false}); }, D3DFMT_R8G8B8,
                   D3DXIFF_TGA, D3DFMT_X8R8G8B8, Opaque, 0},
        FormatCase{"Tga24RunLengthTopDown", [] { return MakeTga(PatternImage(), {24, true, true, false}); },
                   D3DFMT_R8G8B8, D3DXIFF_TGA, D3DFMT_X8R8G8B8, Opaque, 0},
        FormatCase{"Tga32", [] { return MakeTga(PatternImage(), {32, false, false, false}); }, D3DFMT_A8R8G8B8,
                   D3DXIFF_TGA, D3DFMT_A8R8G8B8, WithAlpha, 0},
        FormatCase{"Tga32RunLength", [] { return MakeTga(PatternImage(), {32, true, false, false}); },
                   D3DFMT_A8R8G8B8, D3DXIFF_TGA, D3DFMT_A8R8G8B8, WithAlpha, 0},
        FormatCase{"TgaGrey", [] { return MakeTga(PatternImage(), {8, false, true, false}); }, D3DFMT_L8,
                   D3DXIFF_TGA, D3DFMT_X8R8G8B8, Grey, 0},
        FormatCase{"PngRgba", [] { return MakeWithStb(PatternImage(), StbFormat::Png, 4); }, D3DFMT_A8R8G8B8,
                   D3DXIFF_PNG, D3DFMT_A8R8G8B8, WithAlpha, 0},
        FormatCase{"PngRgb", [] { return MakeWithStb(PatternImage(), StbFormat::Png, 3); }, D3DFMT_R8G8B8,
                   D3DXIFF_PNG, D3DFMT_X8R8G8B8, Opaque, 0},
        FormatCase{"PngGrey", [] { return MakeWithStb(PatternImage(), StbFormat::Png, 1); }, D3DFMT_L8,
                   D3DXIFF_PNG, D3DFMT_X8R8G8B8, Grey, 0},
        FormatCase{"Bmp24", [] { return MakeWithStb(PatternImage(), StbFormat::Bmp, 3); }, D3DFMT_R8G8B8,
                   D3DXIFF_BMP, D3DFMT_X8R8G8B8, Opaque, 0},
        // A JPG of this tiny, busy picture is only roughly right.
        FormatCase{"Jpg", [] { return MakeWithStb(PatternImage(), StbFormat::Jpg, 3); }, D3DFMT_R8G8B8,
                   D3DXIFF_JPG, D3DFMT_X8R8G8B8, Opaque, 96}),
    [](const auto& info) { return std::string(info.param.name); });

// `make` is called inside the test, once the scratch folder exists. It may return a name without
// creating anything, which is how the missing files are made.
struct BadFile {
    const char* name;
    // Makes the file in `dir` and returns the name to load.
    std::string (*make)(const TempDir& dir);
};

class BadFileRefused : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileRefused, BothCallsFailAndNoTextureIsLeft) {
    TempDir dir;
    const std::string path = GetParam().make(dir);

    D3DXIMAGE_INFO info{};
    const HRESULT infoResult = D3DXGetImageInfoFromFileA(path.c_str(), &info);
    EXPECT_EQ(infoResult, D3DXERR_INVALIDDATA);

    FakeDevice device;
    // Any non-null address will do, as it is never dereferenced; starting from null would not show
    // whether the loader cleared the output.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(&device);  // must be overwritten
    EXPECT_EQ(CreateDefault(&device, path, &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
    // The file has to be rejected before the device is asked for a texture, so there is none to
    // clean up.
    EXPECT_EQ(device.createCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, BadFileRefused,
    ::testing::Values(
        BadFile{"Missing", [](const TempDir& d) { return d.file("missing.tga"); }},
        BadFile{"MissingFolder", [](const TempDir& d) { return d.file("nowhere\\missing.tga"); }},
        BadFile{"Directory",
                [](const TempDir& d) {
                    std::filesystem::create_directories(d.file("folder.tga"));
                    return d.file("folder.tga");
                }},
        BadFile{"Empty", [](const TempDir& d) { return d.write("empty.tga", {}); }},
        BadFile{"Garbage",
                [](const TempDir& d) {
                    // Opens with the GIF signature under a .png name, with no real picture data
                    // behind either.
                    const char* text = "GIF89a but not really an image at all";
                    return d.write("garbage.png", Bytes(text, text + std::strlen(text)));
                }},
        BadFile{"TruncatedTga",
                [](const TempDir& d) {
                    Bytes tga = MakeTga(PatternImage(), {24, false, false, false});
                    // The header stays whole and still announces 4 x 3 texels, but the file ends
                    // two bytes early.
                    tga.resize(tga.size() - 2);
                    return d.write("short.tga", tga);
                }},
        BadFile{"Png100000Square",
                [](const TempDir& d) {
                    // A signature and header with no picture data behind them. The announced
                    // 100000 * 100000 texels need 40,000,000,000 bytes at four bytes each, so a
                    // size computed in 32 bits would wrap to something smaller.
                    Bytes png = PngSignature();
                    AppendPngChunk(png, "IHDR", PngHeaderBody(100000, 100000), 13);
                    AppendPngChunk(png, "IEND", {}, 0);
                    return d.write("huge.png", png);
                }},
        BadFile{"Bmp100000Square", [](const TempDir& d) { return d.write("huge.bmp", BmpHeaderOnly(100000, 100000)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call has one null argument and is otherwise valid, with a file that loads, so the null
// alone must cause the failure. Failed HRESULTs are negative, so a result below 0 accepts any
// error code.
TEST(D3dxArguments, NullArgumentsFail) {
    TempDir dir;
    const std::string path = dir.write("ok.tga", MakeTga(PatternImage(), {32, false, false, false}));
    FakeDevice device;
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* texture = nullptr;

    EXPECT_LT(D3DXGetImageInfoFromFileA(nullptr, &info), 0);
    EXPECT_LT(D3DXGetImageInfoFromFileA(path.c_str(), nullptr), 0);
    EXPECT_LT(D3DXCreateTextureFromFileExA(nullptr, path.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 2, 2, 0, nullptr, nullptr, &texture),
              0);
    EXPECT_LT(D3DXCreateTextureFromFileExA(&device, nullptr, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 2, 2, 0, nullptr, nullptr, &texture),
              0);
    // With no place to return the texture, one created anyway could never be released, and the
    // live count below would stay above zero.
    EXPECT_LT(D3DXCreateTextureFromFileExA(&device, path.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 2, 2, 0, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(device.liveTextures, 0);
}

TEST(D3dxDevice, CreationAndLockFailuresAreReportedAndLeaveNothing) {
    TempDir dir;
    const std::string path = dir.write("ok.tga", MakeTga(PatternImage(), {32, false, false, false}));
    IDirect3DTexture9* texture = nullptr;

    FakeDevice refusing;
    // The device's own error code has to come through unchanged, not be turned into a bad-file
    // error.
    refusing.failCreate = true;
    EXPECT_EQ(CreateDefault(&refusing, path, &texture), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);

    FakeDevice unlockable;
    // Here the texture is created first and then refuses its lock, so the loader already owns a
    // reference and has to release it.
    unlockable.failLocks = true;
    EXPECT_LT(CreateDefault(&unlockable, path, &texture), 0);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(unlockable.createCalls, 1);
    EXPECT_EQ(unlockable.liveTextures, 0);
}

TEST(D3dxTexture, ExplicitSizeIsPointResampledAndDefaultMeansTheFileSize) {
    TempDir dir;
    image::Image two;
    two.width = 2;
    two.height = 2;
    two.argb = {0xFF110000u, 0xFF220000u, 0xFF330000u, 0xFF440000u};
    const std::string path = dir.write("two.tga", MakeTga(two, {32, false, false, false}));

    FakeDevice device;
    IDirect3DTexture9* texture = nullptr;
    // Scales 2 x 2 up to 4 x 6, so each source texel covers two columns and three rows: target (3,
    // 5) reads source (3 / 2, 5 / 3) = (1, 1), which is 0xFF440000.
    ASSERT_EQ(CreateDefault(&device, path, &texture, nullptr, 0, 4, 6), D3D_OK);
    for (UINT y = 0; y < 6; ++y)
        for (UINT x = 0; x < 4; ++x) EXPECT_EQ(device.lastTexture->Texel(x, y), two.at(x / 2, y / 3)) << x << "," << y;
    texture->Release();

    // D3DX_DEFAULT and 0 both ask for the file's size. D3DX rounds such a size up to a power of
    // two, which 2 already is.
    ASSERT_EQ(CreateDefault(&device, path, &texture, nullptr, 0, D3DX_DEFAULT, 0), D3D_OK);
    EXPECT_EQ(device.lastCreate.width, 2u);
    EXPECT_EQ(device.lastCreate.height, 2u);
    texture->Release();

    // `texture` still holds the address released above, so the null check proves that a refused
    // size clears the output.
    EXPECT_LT(CreateDefault(&device, path, &texture, nullptr, 0, 100000, 100000), 0);
    EXPECT_EQ(texture, nullptr);
}

// A key needs an alpha channel to show its result, so the 24-bit file gets A8R8G8B8 here instead
// of the X8R8G8B8 it has without a key.
TEST(D3dxTexture, ColourKeyTexelsBecomeTransparentBlack) {
    TempDir dir;
    const std::string path = dir.write("key.tga", MakeTga(PatternImage(), {24, false, false, false}));
    FakeDevice device;
    IDirect3DTexture9* texture = nullptr;
    // The key includes alpha: 0xFF00FF00 is opaque green, and texels of a file without alpha count
    // as 255, so they can match it.
    ASSERT_EQ(CreateDefault(&device, path, &texture, nullptr, 0xFF00FF00u), D3D_OK);
    EXPECT_EQ(device.lastCreate.format, D3DFMT_A8R8G8B8);
    const image::Image opaque = PatternImage(false);
    for (UINT y = 0; y < 3; ++y) {
        for (UINT x = 0; x < 4; ++x) {
            const std::uint32_t want = opaque.at(x, y) == 0xFF00FF00u ? 0u : opaque.at(x, y);
            EXPECT_EQ(device.lastTexture->Texel(x, y), want) << x << "," << y;
        }
    }
    texture->Release();
}

// Windows names, relative to the working directory like the game's.
class WindowsNames : public ::testing::Test {
protected:
    // The working directory belongs to the whole process, so the old one is saved first and
    // restored in TearDown. The files have widths 3, 2 and 1, so a width tells which one a name
    // reached. The two in `pick` need a file system that tells letter case apart.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        dir_.write("Data/Textures/TGA/Smoke.TGA", MakeTga(Sized(3, 1), {32, false, false, false}));
        dir_.write("pick/a.tga", MakeTga(Sized(2, 1), {32, false, false, false}));
        dir_.write("pick/A.tga", MakeTga(Sized(1, 1), {32, false, false, false}));
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    static image::Image Sized(int w, int h) {
        image::Image image;
        image.width = w;
        image.height = h;
        image.argb.assign(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu);
        return image;
    }
    // The width the file has, or -1 when it does not load.
    static int WidthOf(const std::string& name) {
        D3DXIMAGE_INFO info{};
        if (FAILED(D3DXGetImageInfoFromFileA(name.c_str(), &info))) return -1;
        return static_cast<int>(info.Width);
    }

    TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(WindowsNames, BackslashesAndLetterCaseResolveLikeWindows) {
    // For the upper-case `PICK` row neither file matches exactly; in byte order 'A' (65) comes
    // before 'a' (97), so A.tga wins and the width is 1. The -1 rows miss once on the file and
    // once on a folder along the way.
    const struct {
        std::string name;
        int width;
    } cases[] = {
        {"DATA\\TEXTURES\\TGA\\Smoke.tga", 3},
        {"data\\textures\\tga\\SMOKE.TGA", 3},
        {"Data/Textures/TGA/Smoke.TGA", 3},
        {".\\Data\\..\\Data\\Textures\\TGA\\smoke.tga", 3},
        {dir_.path() + "\\DATA\\textures\\tga\\smoke.tga", 3},
        {"pick\\a.tga", 2},  // the exact spelling wins over another case
        {"pick\\A.tga", 1},
        {"PICK\\a.TGA", 1},  // no exact match: the alphabetically first one
        {"DATA\\TEXTURES\\TGA\\Fire.tga", -1},
        {"DATA\\MISSING\\TGA\\Smoke.tga", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WidthOf(c.name), c.width);
    }

    // The loop above only asks for information; this shows that texture creation resolves such
    // names too.
    FakeDevice device;
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(CreateDefault(&device, "DATA\\TEXTURES\\TGA\\smoke.tga", &texture), D3D_OK);
    ASSERT_NE(texture, nullptr);
    texture->Release();
}

// The same load through the software device the hosts use.
TEST(D3dxSoftwareDevice, TextureTexelsReadBackThroughLockRect) {
    // Create hands out a reference-counted device, so unlike the FakeDevice objects on the stack
    // it has to be released at the end.
    sw::SoftwareDevice* device = sw::SoftwareDevice::Create(16, 16);
    ASSERT_NE(device, nullptr);
    TempDir dir;
    const std::string path = dir.write("p.tga", MakeTga(PatternImage(), {24, true, false, false}));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(CreateDefault(device, path, &texture), D3D_OK);

    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 3u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const image::Image expected = PatternImage(false);
    for (int y = 0; y < 3; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                 y * locked.Pitch);
        // Compares all 32 bits, so the unused top byte of X8R8G8B8 has to be stored as 255 as
        // well.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(row[x], expected.at(x, y)) << x << "," << y;
    }
    texture->UnlockRect(0);
    texture->Release();
    device->Release();
}

}  // namespace
}  // namespace pgfx::testing
