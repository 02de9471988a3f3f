// A contact sheet: up to twelve evenly spaced frames of a run, scaled down,
// four to a row, each labelled with its frame number.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace agsfx {

class ContactSheet {
public:
    ContactSheet(int totalFrames, int width, int height);

    // Whether `frame` is one of the sheet's frames.
    bool Wants(int frame) const;
    // Adds the frame (full-size ARGB pixels) in its place.
    void Add(int frame, const std::vector<std::uint32_t>& argb);
    pgfx::image::Image Build() const;

    const std::vector<int>& frames() const { return frames_; }

private:
    int width_, height_;
    int divisor_;
    int thumbWidth_, thumbHeight_;
    std::vector<int> frames_;
    std::vector<pgfx::image::Image> thumbs_;
};

}  // namespace agsfx
