// The D3DX stand-in over the format corpus (tests/common/format_corpus.h):
// every variant D3DX reads, it reads, with the texels the file holds, and
// every variant D3DX refuses, it refuses. The Wine check
// (tests/wine/format_corpus_wine_test.cpp) loads the same files through
// Wine's d3dx9 and holds the two sides to each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/format_corpus.h"
#include "d3d9/software_device.h"
#include "image/image_fixtures.h"
#include "pgfx_platform.h"

namespace pgfx::testing {
namespace {

// Loads the corpus files one after another through D3DX and compares the texels with what the
// corpus says each file holds. LoadThroughD3dx turns a file into a Loaded, whose `read` stays
// false unless the information, the texture and its lock all succeed, so a refusal is a result and
// not an error. The test checks that verdict against the corpus before it compares sizes and
// texels, which mean nothing for a refused file.
struct Loaded {
    bool read = false;
    UINT width = 0, height = 0;  // the image information's
    int textureWidth = 0, textureHeight = 0;
    std::vector<std::uint32_t> texels;  // ARGB; alpha 255 where the texture has none
};

// The image information and the texture, with the texture cache's arguments.
Loaded LoadThroughD3dx(IDirect3DDevice9* device, const std::string& path) {
    Loaded out;
    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXGetImageInfoFromFileA(path.c_str(), &info))) return out;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0,
                                            nullptr, nullptr, &texture)))
        return out;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->GetLevelDesc(0, &desc)) && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        out.read = true;
        out.width = info.Width;
        out.height = info.Height;
        out.textureWidth = static_cast<int>(desc.Width);
        out.textureHeight = static_cast<int>(desc.Height);
        // X8R8G8B8 leaves its top byte undefined, so it is forced to 255 to make texels
        // comparable: 0x00123456 becomes 0xFF123456.
        const std::uint32_t opaque = desc.Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                     y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x) out.texels.push_back(row[x] | opaque);
        }
        texture->UnlockRect(0);
    }
    texture->Release();
    return out;
}

// The largest difference of one channel between two texels.
int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Converted to int before subtracting, since an unsigned difference below zero would wrap.
        // 0xFF102030 against 0xFF132030 gives 3.
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 255u) - static_cast<int>((b >> shift) & 255u)));
    }
    return largest;
}

// The corpus is written once for the suite and shared by its tests, so a test must not change the
// files or the list.
class FormatCorpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir("format-corpus");
        files_ = new std::vector<CorpusFile>(WriteFormatCorpus(folder_->path()));
    }
    static void TearDownTestSuite() {
        delete files_;
        delete folder_;
    }
    static TempDir* folder_;
    static std::vector<CorpusFile>* files_;
};
TempDir* FormatCorpus::folder_ = nullptr;
std::vector<CorpusFile>* FormatCorpus::files_ = nullptr;

TEST_F(FormatCorpus, TheStandInReadsWhatD3dxReadsWithTheTexelsOfTheFile) {
    sw::SoftwareDevice* device = sw::SoftwareDevice::Create(16, 16);
    ASSERT_NE(device, nullptr);
    for (const CorpusFile& file : *files_) {
        SCOPED_TRACE(file.name);
        const Loaded got = LoadThroughD3dx(device, folder_->file(file.name));
        // ASSERT leaves the whole test, not just this file; the code below relies on both sides
        // agreeing.
        ASSERT_EQ(got.read, file.d3dxReads) << (file.d3dxReads ? "refused, but D3DX reads it" : "read, but D3DX refuses it");
        if (!got.read) continue;
        EXPECT_EQ(got.width, static_cast<UINT>(file.width));
        EXPECT_EQ(got.height, static_cast<UINT>(file.height));
        int width = 0, height = 0;
        // Fills in the expected size of the texture, which is checked apart from the file's own
        // size above.
        const std::vector<std::uint32_t> expected = TextureTexelsOf(file, width, height);
        ASSERT_EQ(got.textureWidth, width);
        ASSERT_EQ(got.textureHeight, height);
        ASSERT_EQ(got.texels.size(), expected.size());
        int wrong = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // `wrong++` runs only for a texel over the tolerance, so `first` keeps the index of
            // the first bad one. Texels are stored row by row: with a width of 4, index 6 is x 2,
            // y 1.
            if (ChannelDifference(got.texels[i], expected[i]) > file.tolerance && wrong++ == 0) first = i;
        }
        EXPECT_EQ(wrong, 0) << "first at texel " << first << ": " << std::hex << got.texels[first] << " for "
                            << expected[first];
    }
    device->Release();
}

}  // namespace
}  // namespace pgfx::testing
