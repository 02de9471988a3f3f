/*
 * Reduces a run to a few evenly spaced frames and pastes them into one labelled grid. The
 * constructor settles which frames are wanted and all the sizes, so width() and height() hold
 * before a pixel arrives. Wants tells which frames to hand to Add, in any order; Add stores each
 * as a finished thumbnail, and Build lays the thumbnails out with their numbers.
 */
#include "agsfx/output/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace agsfx {

namespace {

constexpr int kColumns = 4;
constexpr int kThumbWidth = 160;
constexpr int kGap = 4;
constexpr std::uint32_t kSheetColour = 0xFF202020u;

// 5x7 digits, one row per byte, the leftmost pixel in bit 4.
constexpr std::uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// Clips the rectangle to the image, so a box or digit that sticks out is cut off instead of
// writing past the pixels.
void Fill(pgfx::image::Image& image, int x0, int y0, int w, int h, std::uint32_t colour) {
    for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x)
            image.argb[static_cast<size_t>(y) * image.width + x] = colour;
}

// The number in white on a black box, its top-left corner at (x, y);
// left out where it would not fit in a cell of room x room pixels.
void Label(pgfx::image::Image& image, int x, int y, int number, int scale, int roomWidth, int roomHeight) {
    std::string digits = std::to_string(number);
    int pad = scale;
    // A digit takes five columns and one of space, all times scale, and the last space is dropped:
    // three digits at scale 2 need 36 - 2 + 4 = 38 pixels.
    int w = static_cast<int>(digits.size()) * 6 * scale - scale + 2 * pad;
    int h = 7 * scale + 2 * pad;
    if (w > roomWidth || h > roomHeight) return;
    Fill(image, x, y, w, h, 0xFF000000u);
    for (size_t d = 0; d < digits.size(); ++d) {
        const std::uint8_t* glyph = kDigits[digits[d] - '0'];
        int gx = x + pad + static_cast<int>(d) * 6 * scale;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (glyph[row] & (0x10 >> col)) Fill(image, gx + col * scale, y + pad + row * scale, scale, scale, 0xFFFFFFFFu);
    }
}

}  // namespace

ContactSheet::ContactSheet(int first, int last, int cells, const FrameView& view, int frameWidth, int zoom)
    : view_(view), frameWidth_(frameWidth) {
    view_.zoom = zoom > 0 ? zoom : 1;
    // Rounds up, so that a thumbnail never exceeds kThumbWidth: a view 640 wide gives 4 and 160
    // pixels, one 641 wide gives 5 and 128, its last column left out.
    divisor_ = zoom > 0 ? 1 : std::max(1, (view.width + kThumbWidth - 1) / kThumbWidth);
    thumbWidth_ = std::max(1, view_.outWidth() / divisor_);
    thumbHeight_ = std::max(1, view_.outHeight() / divisor_);
    int span = last - first + 1;
    // No more frames than the run has, so the step below is at least 1 and no frame comes twice.
    int count = std::min(cells, std::max(0, span));
    // Both ends are included: 12 cells over frames 0 to 99 step by 99 / 11 = 9. A single cell
    // takes the first frame, which also avoids dividing by zero.
    for (int i = 0; i < count; ++i)
        frames_.push_back(first + (count == 1 ? 0
                                              : static_cast<int>(std::lround(static_cast<double>(i) * (span - 1) /
                                                                             (count - 1)))));
    // Runs parallel to frames_; an empty image marks a frame not added yet.
    thumbs_.resize(frames_.size());
}

int ContactSheet::columns() const {
    int count = static_cast<int>(frames_.size());
    // At least 1 even without frames, because height() divides by it. Above 16 frames the grid
    // turns roughly square: 17 give 5 columns.
    if (count <= kColumns * kColumns) return std::max(1, std::min(kColumns, count));
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
}

// One gap before the first column and one after each: four thumbnails of 160 make 4 + 4 * 164 =
// 660.
int ContactSheet::width() const { return kGap + columns() * (thumbWidth_ + kGap); }

int ContactSheet::height() const {
    int rows = (static_cast<int>(frames_.size()) + columns() - 1) / columns();
    return kGap + rows * (thumbHeight_ + kGap);
}

bool ContactSheet::Wants(int frame) const {
    return std::find(frames_.begin(), frames_.end(), frame) != frames_.end();
}

// Each thumbnail pixel is the average of a divisor x divisor block of the
// view; with a zoom (divisor 1) it is the view itself.
void ContactSheet::Add(int frame, const std::vector<std::uint32_t>& argb) {
    // The position in frames_ is also the slot in thumbs_; adding a frame again replaces its
    // thumbnail.
    auto at = std::find(frames_.begin(), frames_.end(), frame);
    if (at == frames_.end()) return;
    pgfx::image::Image& thumb = thumbs_[static_cast<size_t>(at - frames_.begin())];
    if (divisor_ == 1) {
        thumb = view_.Apply(argb, frameWidth_);
        return;
    }
    thumb.width = thumbWidth_;
    thumb.height = thumbHeight_;
    thumb.argb.assign(static_cast<size_t>(thumbWidth_) * thumbHeight_, 0xFF000000u);
    const int n = divisor_ * divisor_;
    for (int ty = 0; ty < thumbHeight_; ++ty) {
        for (int tx = 0; tx < thumbWidth_; ++tx) {
            std::uint32_t sum[3] = {0, 0, 0};
            for (int y = view_.y + ty * divisor_; y < view_.y + (ty + 1) * divisor_; ++y) {
                // Steps by the whole frame's row length, not the view's: with divisor 4, tx = 2
                // averages columns 8 to 11 of the view.
                const std::uint32_t* row = argb.data() + static_cast<size_t>(y) * frameWidth_ + view_.x + tx * divisor_;
                for (int x = 0; x < divisor_; ++x) {
                    sum[0] += (row[x] >> 16) & 0xFF;
                    sum[1] += (row[x] >> 8) & 0xFF;
                    sum[2] += row[x] & 0xFF;
                }
            }
            // A sum is at most 255 * n, so each average fits its byte and cannot spill into the
            // next channel.
            thumb.argb[static_cast<size_t>(ty) * thumbWidth_ + tx] =
                0xFF000000u | ((sum[0] / n) << 16) | ((sum[1] / n) << 8) | (sum[2] / n);
        }
    }
}

pgfx::image::Image ContactSheet::Build() const {
    pgfx::image::Image sheet;
    int count = static_cast<int>(frames_.size());
    if (count == 0) return sheet;
    int columns = this->columns();
    sheet.width = width();
    sheet.height = height();
    sheet.argb.assign(static_cast<size_t>(sheet.width) * sheet.height, kSheetColour);
    int scale = thumbWidth_ >= 120 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        int x0 = kGap + (i % columns) * (thumbWidth_ + kGap);
        int y0 = kGap + (i / columns) * (thumbHeight_ + kGap);
        const pgfx::image::Image& thumb = thumbs_[static_cast<size_t>(i)];
        // A frame never added leaves its cell in the sheet's colour, but still gets its number.
        if (!thumb.argb.empty())
            for (int y = 0; y < thumb.height; ++y)
                std::copy_n(thumb.argb.data() + static_cast<size_t>(y) * thumb.width, thumb.width,
                            sheet.argb.data() + static_cast<size_t>(y0 + y) * sheet.width + x0);
        Label(sheet, x0 + 2, y0 + 2, frames_[static_cast<size_t>(i)], scale, thumbWidth_ - 2, thumbHeight_ - 2);
    }
    return sheet;
}

}  // namespace agsfx
