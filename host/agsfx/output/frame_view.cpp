/*
 * Copies the rectangle out of the frame, widening each source row by zoom and then repeating the
 * finished row; nothing is clipped, so `argb` must reach the rectangle's last row.
 */
#include "agsfx/output/frame_view.h"

#include <algorithm>

namespace agsfx {

pgfx::image::Image FrameView::Apply(const std::vector<std::uint32_t>& argb, int frameWidth) const {
    pgfx::image::Image out;
    out.width = outWidth();
    out.height = outHeight();
    out.argb.resize(static_cast<size_t>(out.width) * out.height);
    for (int row = 0; row < height; ++row) {
        const std::uint32_t* from = argb.data() + static_cast<size_t>(y + row) * frameWidth + x;
        // At zoom 3, source row 2 starts at output row 6.
        std::uint32_t* to = out.argb.data() + static_cast<size_t>(row) * zoom * out.width;
        for (int col = 0; col < width; ++col) std::fill_n(to + col * zoom, zoom, from[col] | 0xFF000000u);
        for (int copy = 1; copy < zoom; ++copy) std::copy_n(to, out.width, to + static_cast<size_t>(copy) * out.width);
    }
    return out;
}

}  // namespace agsfx
