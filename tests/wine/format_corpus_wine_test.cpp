// The format corpus (tests/common/format_corpus.h) through Wine's d3dx9 and
// through the Linux stand-in: pgfx_format_probe.exe loads every file with
// the texture cache's arguments under Wine, and the two sides must agree on
// which files load, their sizes and their texels (where Wine's texels are
// right). The corpus's record of what D3DX reads is checked here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/format_corpus.h"
#include "d3d9/software_device.h"
#include "pgfx_platform.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::winecheck;
using pgfx::testing::CorpusFile;

// Both sides are reduced to this record, StandIn filling it from direct D3DX calls and ReadProbe
// from the probe's text, so that the test can compare them field by field. `read` stays false for
// a refused file, and the other fields then carry no result.
struct Loaded {
    bool read = false;
    unsigned width = 0, height = 0;  // the image information's
    unsigned textureWidth = 0, textureHeight = 0;
    std::vector<std::uint32_t> texels;  // ARGB, alpha 255 where the texture has none
};

// A failure at any step, from the image information to the lock, comes back with `read` false,
// which the test takes as a refusal.
Loaded StandIn(IDirect3DDevice9* device, const std::string& path) {
    Loaded out;
    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXGetImageInfoFromFileA(path.c_str(), &info))) return out;
    IDirect3DTexture9* texture = nullptr;
    // D3DX_DEFAULT_NONPOW2 keeps the file's own size instead of rounding it up to a power of two,
    // and D3DFMT_UNKNOWN takes the format from the file. One mip level is asked for, and a colour
    // key of 0 turns keying off.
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
        out.textureWidth = desc.Width;
        out.textureHeight = desc.Height;
        // The top byte of an X8R8G8B8 texel is undefined, so it is forced to 255: 0x00123456
        // becomes 0xFF123456. Other formats keep their alpha.
        const std::uint32_t opaque = desc.Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (UINT y = 0; y < desc.Height; ++y) {
            // Pitch counts bytes and may exceed the texels' width, so the row is found through a
            // byte pointer before the cast.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                     y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x) out.texels.push_back(row[x] | opaque);
        }
        texture->UnlockRect(0);
    }
    texture->Release();
    return out;
}

// The probe's lines: "<name> refused" or "<name> W H infoFormat
// textureFormat textureW textureH texel...".
std::map<std::string, Loaded> ReadProbe(const fs::path& path) {
    std::map<std::string, Loaded> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, first;
        words >> name >> first;
        // The entry is made before the refusal is looked at, so a refused file is present with
        // `read` false, while a file the probe never reported has no entry at all.
        Loaded& loaded = out[name];
        if (first == "refused") continue;
        int infoFormat = 0, textureFormat = 0;
        loaded.width = static_cast<unsigned>(std::stoul(first));
        // The two formats are read only to step past them to the sizes.
        words >> loaded.height >> infoFormat >> textureFormat >> loaded.textureWidth >> loaded.textureHeight;
        std::string texel;
        while (words >> texel) loaded.texels.push_back(static_cast<std::uint32_t>(std::stoul(texel, nullptr, 16)));
        // A line cut short counts as not read: a 4x4 texture needs exactly 16 texels.
        loaded.read = loaded.texels.size() == std::size_t{loaded.textureWidth} * loaded.textureHeight;
    }
    return out;
}

// The largest difference counts, not the sum, and alpha counts too: 0xFF102030 against 0xFD132030
// gives 3, from red.
int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 255u) - static_cast<int>((b >> shift) & 255u)));
    }
    return largest;
}

std::string ProbePath() { return std::string(PGFX_WINDOWS_BUILD_DIR) + "/pgfx_format_probe.exe"; }

TEST(WineFormatCorpus, TheStandInAndWinesD3dxReadTheSameFilesAsTheSameTexels) {
    std::string why = WhyWineIsUnavailable();
    if (why.empty() && !fs::exists(ProbePath())) why = ProbePath() + " is missing: build the Windows target first";
    if (!why.empty()) {
        if (WineRequired()) FAIL() << "the Wine check is required, but " << why;
        GTEST_SKIP() << "Wine check skipped: " << why;
    }
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / "format_corpus";
    // A probe.txt left from an earlier run must not pass for this run's result.
    fs::remove_all(work);
    fs::create_directories(work);
    const std::vector<CorpusFile> files = pgfx::testing::WriteFormatCorpus(work.string());
    {
        // The inner block closes the stream, so the list is fully on disk before the probe starts.
        std::ofstream list(work / "list.txt");
        for (const CorpusFile& file : files) list << file.name << "\r\n";
    }
    const RunResult run = RunUnderWine({ProbePath(), "list.txt", "probe.txt"}, work.string());
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<std::string, Loaded> wine = ReadProbe(work / "probe.txt");

    pgfx::sw::SoftwareDevice* device = pgfx::sw::SoftwareDevice::Create(16, 16);
    ASSERT_NE(device, nullptr);
    for (const CorpusFile& file : files) {
        SCOPED_TRACE(file.name);
        const auto found = wine.find(file.name);
        ASSERT_NE(found, wine.end()) << "the probe did not report it";
        const Loaded& theirs = found->second;
        const Loaded ours = StandIn(device, (work / file.name).string());
        EXPECT_EQ(theirs.read, file.d3dxReads) << "Wine's d3dx9 no longer does what the corpus records";
        ASSERT_EQ(ours.read, theirs.read) << (theirs.read ? "Wine reads it, the stand-in refuses it"
                                                          : "Wine refuses it, the stand-in reads it");
        if (!ours.read) continue;
        EXPECT_EQ(ours.width, theirs.width);
        EXPECT_EQ(ours.height, theirs.height);
        // Equal sizes are asserted because the loop below indexes both texel vectors with the same
        // i.
        ASSERT_EQ(ours.textureWidth, theirs.textureWidth);
        ASSERT_EQ(ours.textureHeight, theirs.textureHeight);
        if (file.d3dxTexelsWrong) continue;
        int wrong = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < ours.texels.size(); ++i) {
            // `wrong++` runs only for a texel beyond the tolerance, so `first` keeps the earliest:
            // with texels 5 and 9 wrong, `first` is 5 and `wrong` is 2.
            if (ChannelDifference(ours.texels[i], theirs.texels[i]) > file.tolerance && wrong++ == 0) first = i;
        }
        EXPECT_EQ(wrong, 0) << "first at texel " << first << ": Linux " << std::hex << ours.texels[first] << ", Wine "
                            << theirs.texels[first];
    }
    device->Release();
}

}  // namespace
