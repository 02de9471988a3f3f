// A contact sheet: evenly spaced frames of a run (twelve by default), four
// to a row (more when there are more than sixteen), each labelled with its
// frame number. Without a zoom the frames (or their crop) are scaled down to
// at most about 160 pixels wide; with one, each pixel is drawn zoom x zoom.
#pragma once

#include <cstdint>
#include <vector>

#include "agsfx/output/frame_view.h"
#include "image/image.h"

namespace agsfx {

class ContactSheet {
public:
    // Up to `cells` frames from `first` to `last` (both included); none when
    // last < first. `view` picks the part of each frame; `zoom` 0 scales it down.
    ContactSheet(int first, int last, int cells, const FrameView& view, int frameWidth, int zoom);

    // Whether `frame` is one of the sheet's frames.
    bool Wants(int frame) const;
    // Adds the frame (full-size ARGB pixels) in its place.
    void Add(int frame, const std::vector<std::uint32_t>& argb);
    pgfx::image::Image Build() const;

    const std::vector<int>& frames() const { return frames_; }
    // The sheet's size in pixels, known before any frame is added.
    int width() const;
    int height() const;

private:
    int columns() const;

    FrameView view_;
    int frameWidth_;
    int divisor_;
    int thumbWidth_, thumbHeight_;
    std::vector<int> frames_;
    std::vector<pgfx::image::Image> thumbs_;
};

}  // namespace agsfx
