// What agsfx bake makes of the plug-in's drawing: the frame played once over
// black and once over white, and from the two the plug-in's picture alone,
// in straight (not premultiplied) alpha.
//
// Over a background B, whatever the plug-in draws with alpha blending gives
// P + B(1 - A) for some premultiplied colour P and coverage A, so black shows
// P and white P + 1 - A: both are had exactly. Additive and darkening drawing
// have no straight-alpha equivalent over an unknown background; the same
// rule, taken per pixel, gives for them
//   additive:  alpha = the brightest channel of the light added, colour =
//              light / alpha: exact over black, too dark over anything lighter;
//   darkening: black with alpha = the mean darkening of the three channels:
//              exact for a grey, a tint's hue lost.
// In general: the alpha is the mean over the channels of 1 - (white - black),
// raised where needed to the brightest channel over black (so that the frame
// over black is always exact), and the colour is black / alpha.
#pragma once

#include <cstdint>
#include <vector>

namespace agsfx {

// A rectangle of the picture, in its pixels; empty when width or height is 0.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    // The smallest box holding both.
    Box Union(const Box& other) const;
    Box Intersection(const Box& other) const;
    bool operator==(const Box&) const = default;
};

// A frame's pixels within `box` (ARGB words, row by row).
struct FramePart {
    int frame = 0;
    Box box;
    std::vector<std::uint32_t> argb;
    std::uint32_t At(int x, int y, std::uint32_t outside) const;
};

// The smallest box inside `within` holding every pixel of the picture
// (`width` pixels a row) whose colour is not `background`'s.
Box BoxUnlike(const std::vector<std::uint32_t>& picture, int width, const Box& within, std::uint32_t background);
// The pixels of `box`.
FramePart Cut(const std::vector<std::uint32_t>& picture, int width, const Box& box, int frame);

// One pixel in straight alpha from the same pixel over black and over white.
std::uint32_t Unblend(std::uint32_t overBlack, std::uint32_t overWhite);

// The frame from its part over black (black outside the part's box) and the
// whole picture over white, inside `within`: the pixels with any alpha, in
// their box (empty when none).
FramePart Bake(const FramePart& overBlack, const std::vector<std::uint32_t>& overWhite, int width, const Box& within);

}  // namespace agsfx
