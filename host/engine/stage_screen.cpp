/*
 * Keeps pixels as 32-bit words and reaches each row through a table of pointers, so callers need
 * not know whether rows are padded, stored last to first or borrowed from another bitmap. The
 * constructors build that table once; filling and copying then go through it, except that a bitmap
 * with words of its own is filled as one block.
 */
#include "engine/stage_screen.h"

#include <algorithm>
#include <cstring>

namespace pgfx::host {

StageScreen::StageScreen(int width, int height, int depth, int extraRowWords, bool bottomUp)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), depth_(depth),
      pitch_(std::max(width, 0) + std::max(extraRowWords, 0)), bottomUp_(bottomUp) {
    pixels_.assign(static_cast<std::size_t>(pitch_) * height_, 0);
    // One entry past the last row, so that the table is never empty.
    rows_.resize(static_cast<std::size_t>(height_) + 1, nullptr);
    // With height 3, pitch 10 and bottomUp, row 0 starts at word 20 and row 2 at word 0.
    for (int y = 0; y < height_; ++y) rows_[y] = reinterpret_cast<unsigned char*>(pixels_.data() + Offset(y));
}

StageScreen::StageScreen(StageScreen& parent, int x, int y, int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), depth_(parent.depth_), pitch_(parent.pitch_),
      bottomUp_(false) {
    rows_.resize(static_cast<std::size_t>(height_) + 1, nullptr);
    // The parent's table already settles row order and padding, so bottomUp_ stays false here.
    // pixels_ stays empty, which sends Fill row by row.
    for (int r = 0; r < height_; ++r) rows_[r] = reinterpret_cast<unsigned char*>(parent.Row(y + r) + x);
}

// The whole block of a bitmap of its own, padding included; a region's rows alone.
void StageScreen::Fill(std::uint32_t argb) {
    if (!pixels_.empty()) {
        std::fill(pixels_.begin(), pixels_.end(), argb);
        return;
    }
    for (int y = 0; y < height_; ++y) std::fill(Row(y), Row(y) + width_, argb);
}

std::vector<std::uint32_t> StageScreen::Pixels() const {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * width_, Row(y), static_cast<std::size_t>(width_) * 4);
    return out;
}

void StageScreen::SetPixels(const std::uint32_t* argb) {
    for (int y = 0; y < height_; ++y)
        std::memcpy(Row(y), argb + static_cast<std::size_t>(y) * width_, static_cast<std::size_t>(width_) * 4);
}

}  // namespace pgfx::host
