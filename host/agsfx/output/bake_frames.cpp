/*
 * Recovers a frame's own colours and alpha from two renderings of it, over black and over white,
 * and keeps only the rectangle that has something in it. Bake picks the region to look at from
 * both renderings, passes each pixel pair through Unblend and trims the result with Cut. Boxes are
 * in whole-picture pixels, except the one Bake hands to Cut for its local buffer.
 */
#include "agsfx/output/bake_frames.h"

#include <algorithm>
#include <cmath>

namespace agsfx {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

int Channel(std::uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFFu); }

}  // namespace

// An empty box is ignored, position and all; otherwise a default {0, 0, 0, 0} would stretch the
// union to the picture's origin.
Box Box::Union(const Box& other) const {
    if (empty()) return other;
    if (other.empty()) return *this;
    const int left = std::min(x, other.x), top = std::min(y, other.y);
    const int right = std::max(x + width, other.x + other.width), bottom = std::max(y + height, other.y + other.height);
    return {left, top, right - left, bottom - top};
}

Box Box::Intersection(const Box& other) const {
    const int left = std::max(x, other.x), top = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width), bottom = std::min(y + height, other.y + other.height);
    // Boxes that merely touch, such as x 0 to 10 beside x 10 to 20, share no pixel and give the
    // default empty box.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

std::uint32_t FramePart::At(int px, int py, std::uint32_t outside) const {
    if (px < box.x || py < box.y || px >= box.x + box.width || py >= box.y + box.height) return outside;
    return argb[static_cast<size_t>(py - box.y) * box.width + (px - box.x)];
}

Box BoxUnlike(const std::vector<std::uint32_t>& picture, int width, const Box& within, std::uint32_t background) {
    // The bounds start inside out, so the first differing pixel sets all four, and right < left
    // afterwards means none was found. right and bottom are inclusive, hence the + 1 below.
    int left = within.x + within.width, right = within.x - 1, top = within.y + within.height, bottom = within.y - 1;
    for (int y = within.y; y < within.y + within.height; ++y) {
        const std::uint32_t* row = picture.data() + static_cast<size_t>(y) * width;
        for (int x = within.x; x < within.x + within.width; ++x) {
            if (((row[x] ^ background) & 0x00FFFFFFu) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < left) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

FramePart Cut(const std::vector<std::uint32_t>& picture, int width, const Box& box, int frame) {
    FramePart part;
    part.frame = frame;
    part.box = box;
    if (box.empty()) return part;
    part.argb.resize(static_cast<size_t>(box.width) * box.height);
    for (int y = 0; y < box.height; ++y)
        std::copy_n(picture.data() + static_cast<size_t>(box.y + y) * width + box.x, box.width,
                    part.argb.data() + static_cast<size_t>(y) * box.width);
    return part;
}

// What white minus black lacks of 255 is a channel's coverage. Half-covering red gives 0xFF800000
// over black and 0xFFFF7F7F over white: each channel's coverage is 128, so alpha is 128, red is
// (128 * 255 + 64) / 128 = 255, and the result is 0x80FF0000.
std::uint32_t Unblend(std::uint32_t overBlack, std::uint32_t overWhite) {
    int black[3], coverage = 0, brightest = 0;
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        black[c] = Channel(overBlack, shift);
        coverage += std::clamp(255 - (Channel(overWhite, shift) - black[c]), 0, 255);
        brightest = std::max(brightest, black[c]);
    }
    // The mean of the three channels' coverage, rounded; never below the
    // brightest channel over black, whose colour would not fit otherwise.
    const int alpha = std::max((coverage + 1) / 3, brightest);
    // Also keeps zero out of the division below. With black over black, a coverage sum of 1 still
    // rounds to nothing: (1 + 1) / 3 = 0.
    if (alpha == 0) return 0;
    std::uint32_t word = static_cast<std::uint32_t>(alpha) << 24;
    for (int c = 0; c < 3; ++c) {
        const int colour = std::min(255, (black[c] * 255 + alpha / 2) / alpha);
        word |= static_cast<std::uint32_t>(colour) << (16 - 8 * c);
    }
    return word;
}

FramePart Bake(const FramePart& overBlack, const std::vector<std::uint32_t>& overWhite, int width, const Box& within) {
    FramePart baked;
    baked.frame = overBlack.frame;
    // Both renderings are needed: black drawing does not show over black, nor white drawing over
    // white.
    const Box region = overBlack.box.Union(BoxUnlike(overWhite, width, within, kWhite)).Intersection(within);
    if (region.empty()) return baked;
    std::vector<std::uint32_t> straight(static_cast<size_t>(region.width) * region.height);
    int left = region.x + region.width, right = region.x - 1, top = region.y + region.height, bottom = region.y - 1;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            const std::uint32_t black = overBlack.At(x, y, kBlack);
            const std::uint32_t white = overWhite[static_cast<size_t>(y) * width + x];
            const std::uint32_t pixel = Unblend(black, white);
            straight[static_cast<size_t>(y - region.y) * region.width + (x - region.x)] = pixel;
            if (pixel >> 24 == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < left) return baked;
    const Box drawn{left, top, right - left + 1, bottom - top + 1};
    // Cut works on the local buffer, whose origin is the region's corner: with region.x 100 and
    // drawn.x 103 it cuts from 3. The picture position is put back afterwards.
    baked = Cut(straight, region.width, {drawn.x - region.x, drawn.y - region.y, drawn.width, drawn.height},
                overBlack.frame);
    baked.box = drawn;
    return baked;
}

}  // namespace agsfx
