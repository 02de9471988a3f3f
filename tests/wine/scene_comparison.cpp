#include "scene_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/tga_writer.h"

namespace pgfx::winecheck {
namespace fs = std::filesystem;

namespace {

// The range of each channel over the neighbourhood of (x, y) that reaches
// `reach` pixels each way (1: 3x3).
struct Range {
    int low[4] = {255, 255, 255, 255};
    int high[4] = {0, 0, 0, 0};

    Range(const image::Image& image, int x, int y, int reach) {
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const std::uint32_t p =
                    image.at(std::clamp(x + dx, 0, image.width - 1), std::clamp(y + dy, 0, image.height - 1));
                for (int c = 0; c < 4; ++c) {
                    const int v = static_cast<int>((p >> (8 * c)) & 0xFF);
                    low[c] = std::min(low[c], v);
                    high[c] = std::max(high[c], v);
                }
            }
        }
    }
    bool Spans(int tolerance) const {
        for (int c = 0; c < 4; ++c) {
            if (high[c] - low[c] > tolerance) return true;
        }
        return false;
    }
    bool Holds(std::uint32_t p, int tolerance) const {
        for (int c = 0; c < 4; ++c) {
            const int v = static_cast<int>((p >> (8 * c)) & 0xFF);
            if (v < low[c] - tolerance || v > high[c] + tolerance) return false;
        }
        return true;
    }
};

}  // namespace

// Two small textures whose every texel is distinct from its neighbours, so
// that sampling faults show: an 8x8 checker of 2x2 blocks in eight colours
// and alphas (one of them fully transparent), and a 64x4 ramp of colour and
// alpha.
void WriteTestTextures(const fs::path& folder) {
    const std::uint32_t palette[8] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0x40FFFFFFu,
                                      0x00FFFF00u, 0xFFFFFFFFu, 0xC0FF00FFu, 0xFF000000u};
    std::vector<std::uint32_t> checker(64);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) checker[y * 8 + x] = palette[((x / 2) * 3 + (y / 2) * 5) % 8];
    }
    ASSERT_TRUE(testing::WriteTga(folder / "checker.tga", 8, 8, checker));
    std::vector<std::uint32_t> ramp(64 * 4);
    for (int y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            ramp[y * 64 + x] = ((x * 4 + 3) << 24) | ((x * 4) << 16) | ((255 - x * 4) << 8) | (y * 64u + 32u);
        }
    }
    ASSERT_TRUE(testing::WriteTga(folder / "ramp.tga", 64, 4, ramp));

    // The engine's layers of the layers scene: a room wider than the game,
    // in 8x8 blocks of shifting colour; an object, opaque in its middle,
    // translucent around it and transparent at its corners; a GUI strip,
    // half translucent, with opaque bars.
    std::vector<std::uint32_t> room(352 * 240);
    for (std::uint32_t y = 0; y < 240; ++y) {
        for (std::uint32_t x = 0; x < 352; ++x) {
            room[y * 352 + x] = 0xFF000000u | ((x / 8 * 23 % 256) << 16) | ((y / 8 * 37 % 256) << 8) | ((x + y) / 8 * 11 % 256);
        }
    }
    ASSERT_TRUE(testing::WriteTga(folder / "room.tga", 352, 240, room));
    std::vector<std::uint32_t> object(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            object[y * 64 + x] = d2 < 16 * 16 ? 0xFFE0C020u : d2 < 30 * 30 ? 0x8020A0E0u : 0x00FFFFFFu;
        }
    }
    ASSERT_TRUE(testing::WriteTga(folder / "objects.tga", 64, 64, object));
    std::vector<std::uint32_t> gui(320 * 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 320; ++x) gui[y * 320 + x] = x % 40 < 4 ? 0xFFFFFFFFu : 0x80203080u;
    }
    ASSERT_TRUE(testing::WriteTga(folder / "gui.tga", 320, 40, gui));
}

void MakeOpaque(image::Image& image) {
    for (auto& p : image.argb) p |= 0xFF000000u;
}

// Pixels on primitive edges, for scenes with turned quads. A pixel is on an
// edge when its 3x3 neighbourhood spans more than the tolerance in some
// channel, in either frame. There an edge that one rasteriser places a pixel
// over from the other is not a fault, so the pixel is left out when either
// side's value lies within the other side's neighbourhood range (what such a
// shift gives); a value found in neither neighbourhood is still a fault.
// Where the plug-in draws into a native target that is then stretched, a
// pixel over is `stretch` pixels over on the back buffer, and the
// neighbourhood reaches as far.
std::vector<std::uint8_t> EdgeMask(const image::Image& reference, const image::Image& wine, int tolerance,
                                   int stretch) {
    std::vector<std::uint8_t> mask(reference.argb.size(), 0);
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const Range around(reference, x, y, stretch), aroundWine(wine, x, y, stretch);
            const bool edge = around.Spans(tolerance) || aroundWine.Spans(tolerance);
            const bool shifted = around.Holds(wine.at(x, y), tolerance) || aroundWine.Holds(reference.at(x, y), tolerance);
            mask[static_cast<size_t>(y) * reference.width + x] = edge && shifted;
        }
    }
    return mask;
}

int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8) {
        d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
    }
    return d;
}


SceneResult CompareFrames(const fs::path& work, bool leaveOutEdges, int stretch) {
    SceneResult result;
    std::vector<fs::path> linuxFrames;
    for (const auto& entry : fs::directory_iterator(work / "linux")) {
        if (entry.path().extension() == ".png") linuxFrames.push_back(entry.path());
    }
    std::sort(linuxFrames.begin(), linuxFrames.end());
    fs::create_directories(work / "diff");
    for (const fs::path& linuxPath : linuxFrames) {
        const fs::path winePath = work / "wine" / linuxPath.filename();
        image::Image expected, actual;
        std::string error;
        if (!image::LoadImageFile(linuxPath.string(), expected, &error)) {
            result.failures.push_back(linuxPath.string() + ": " + error);
            continue;
        }
        if (!image::LoadImageFile(winePath.string(), actual, &error)) {
            result.failures.push_back(winePath.string() + ": " + error + " (frame not replayed)");
            continue;
        }
        MakeOpaque(actual);
        ++result.frames;
        if (expected.width != actual.width || expected.height != actual.height) {
            result.failures.push_back(linuxPath.filename().string() + ": sizes differ");
            continue;
        }
        const auto mask = leaveOutEdges ? EdgeMask(expected, actual, kTolerance, stretch)
                                        : std::vector<std::uint8_t>(expected.argb.size(), 0);
        result.leftOut += std::count(mask.begin(), mask.end(), 1);
        for (size_t i = 0; i < mask.size(); ++i) {
            if (mask[i] && ChannelDifference(expected.argb[i], actual.argb[i]) > kTolerance) ++result.leftOutDiffering;
        }
        const image::Comparison c = image::Compare(expected, actual, kTolerance, mask);
        result.largestDifference = std::max(result.largestDifference, c.largestDifference);
        if (c.same) continue;
        // Say where and what: the first differing pixel, both values.
        std::string first;
        for (int y = 0; y < expected.height && first.empty(); ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const size_t i = static_cast<size_t>(y) * expected.width + x;
                if (mask[i]) continue;
                const std::uint32_t e = expected.argb[i], a = actual.argb[i];
                if (ChannelDifference(e, a) <= kTolerance) continue;
                char text[96];
                std::snprintf(text, sizeof text, "first at (%d,%d): Linux 0x%08X, Wine 0x%08X", x, y, e, a);
                first = text;
                break;
            }
        }
        const std::string stem = (work / "diff" / linuxPath.stem()).string();
        image::WriteComparisonImages(stem, expected, actual);
        result.failures.push_back(linuxPath.filename().string() + ": " + std::to_string(c.differingPixels) +
                                  " pixels differ by more than " + std::to_string(kTolerance) +
                                  ", largest " + std::to_string(c.largestDifference) + "; " + first +
                                  "; images " + stem + ".{expected,actual,diff}.png");
    }
    return result;
}

}  // namespace pgfx::winecheck
