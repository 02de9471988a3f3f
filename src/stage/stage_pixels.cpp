/*
 * Turns a picture drawn twice, over black and over white, into straight-alpha pixels laid over the
 * engine's rows. ComposeStageRect walks a rectangle, has StagePixel recover one pixel from each
 * differing pair and StraightOver blend it over what the row holds, then refills both pictures.
 * They must hold black and white wherever nothing was drawn, since that pair marks an untouched
 * pixel.
 */
#include "stage/stage_pixels.h"

#include <algorithm>
#include <cstring>

namespace pgfx {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

}  // namespace

std::uint32_t StagePixel(std::uint32_t overBlack, std::uint32_t overWhite) {
    std::uint32_t light[3], through[3];
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        light[i] = Channel(overBlack, shift);
        const std::uint32_t white = Channel(overWhite, shift);
        // Clamped at zero, since the unsigned difference would wrap if the picture over white came
        // out darker.
        through[i] = white > light[i] ? white - light[i] : 0;
    }
    const std::uint32_t leastThrough = std::min({through[0], through[1], through[2]});
    const std::uint32_t mostThrough = std::max({through[0], through[1], through[2]});
    const std::uint32_t middleThrough = (leastThrough + mostThrough + 1) / 2;
    // Alpha is raised to the brightest channel so that the division below stays within 255.
    // Additive red 100 lets 155, 255, 255 through, middle 205, which alone gives alpha 50; the
    // raise makes it 100 and red 255.
    const std::uint32_t alpha = std::max({255 - middleThrough, light[0], light[1], light[2]});
    if (alpha == 0) return 0;
    std::uint32_t out = alpha << 24;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t straight = std::min<std::uint32_t>(255, (light[i] * 255 + alpha / 2) / alpha);
        out |= straight << (16 - 8 * i);
    }
    return out;
}

std::uint32_t StraightOver(std::uint32_t top, std::uint32_t bottom) {
    const std::uint32_t topAlpha = top >> 24;
    const std::uint32_t bottomAlpha = bottom >> 24;
    if (topAlpha == 0) return bottom;
    if (topAlpha == 255 || bottomAlpha == 0) return top;
    // Both in units of 1/(255·255): the top's share and what the bottom
    // adds through it.
    const std::uint32_t topWeight = topAlpha * 255;
    // Top alpha 128 over an opaque bottom weighs 32640 against 32385, total 65025, which rounds
    // back to alpha 255.
    const std::uint32_t bottomWeight = bottomAlpha * (255 - topAlpha);
    const std::uint32_t total = topWeight + bottomWeight;
    std::uint32_t out = ((total + 127) / 255) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t mixed =
            (Channel(top, shift) * topWeight + Channel(bottom, shift) * bottomWeight + total / 2) / total;
        out |= mixed << shift;
    }
    return out;
}

void ComposeStageRect(std::uint32_t* overBlack, std::uint32_t* overWhite, int pitch, unsigned char** rows, int x1,
                      int y1, int x2, int y2) {
    for (int y = y1; y < y2; ++y) {
        std::uint32_t* black = overBlack + static_cast<std::size_t>(y) * pitch;
        std::uint32_t* white = overWhite + static_cast<std::size_t>(y) * pitch;
        unsigned char* row = rows[y] + static_cast<std::size_t>(x1) * 4;
        for (int x = x1; x < x2; ++x, row += 4) {
            if (black[x] != kBlack || white[x] != kWhite) {
                std::uint32_t below;
                std::memcpy(&below, row, 4);
                const std::uint32_t shown = StraightOver(StagePixel(black[x], white[x]), below);
                std::memcpy(row, &shown, 4);
            }
        }
        // Refilled only once the row is composed; leftovers would be blended into the engine's row
        // again by the next call covering them.
        std::fill(black + x1, black + x2, kBlack);
        std::fill(white + x1, white + x2, kWhite);
    }
}

}  // namespace pgfx
