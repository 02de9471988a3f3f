// What the sheet and the animation show of a frame: a rectangle of the back
// buffer (all of it by default), each pixel drawn as zoom x zoom, opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace agsfx {

struct FrameView {
    int x = 0, y = 0, width = 0, height = 0;  // inside the back buffer
    int zoom = 1;

    int outWidth() const { return width * zoom; }
    int outHeight() const { return height * zoom; }
    // The view of a frame of `frameWidth` pixels a row.
    pgfx::image::Image Apply(const std::vector<std::uint32_t>& argb, int frameWidth) const;
};

}  // namespace agsfx
