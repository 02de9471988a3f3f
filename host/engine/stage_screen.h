// The bitmap the engine hands a plug-in during a drawing event under any
// driver (its "virtual screen"): width x height pixels of the given depth,
// reached through one pointer per row as an Allegro bitmap's line table
// is, rows optionally further apart than their width (the engine's
// sub-bitmaps of a viewport). What the plug-in did with it is kept for the
// host to act on: asked for (the engine then counts it as drawn into),
// rows taken and given back, regions marked as drawn.
#pragma once

#include <cstdint>
#include <vector>

namespace pgfx::host {

struct DirtyRegion {
    int left, top, right, bottom;
    bool operator==(const DirtyRegion&) const = default;
};

class StageScreen {
public:
    // 32-bit pixels unless `depth` says otherwise (the pixels are stored as
    // 32-bit words either way); `extraRowWords` pads every row, and
    // `bottomUp` stores the rows last to first, so that the line table is
    // not one evenly spaced block (as a bitmap put together from rows).
    StageScreen(int width, int height, int depth = 32, int extraRowWords = 0, bool bottomUp = false);
    // A region of another bitmap, as the engine's sub-bitmaps are: its rows
    // are the parent's, `width` x `height` pixels from (x, y), which must
    // lie inside it. The parent must outlive it.
    StageScreen(StageScreen& parent, int x, int y, int width, int height);
    StageScreen(const StageScreen&) = delete;
    StageScreen& operator=(const StageScreen&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }
    int pitchWords() const { return pitch_; }

    void Fill(std::uint32_t argb);
    std::uint32_t* Row(int y) { return reinterpret_cast<std::uint32_t*>(rows_[static_cast<std::size_t>(y)]); }
    const std::uint32_t* Row(int y) const { return reinterpret_cast<const std::uint32_t*>(rows_[static_cast<std::size_t>(y)]); }
    std::uint32_t At(int x, int y) const { return Row(y)[x]; }
    // The pixels as width x height words, row by row with no padding, and back.
    std::vector<std::uint32_t> Pixels() const;
    void SetPixels(const std::uint32_t* argb);
    // The line table handed out by GetRawBitmapSurface.
    unsigned char** Rows() { return rows_.data(); }

    // What the plug-in did since the last Reset.
    bool asked = false;         // GetVirtualScreen handed it out
    int rowsTaken = 0;          // GetRawBitmapSurface calls
    int rowsGivenBack = 0;      // ReleaseBitmapSurface calls
    std::vector<DirtyRegion> dirty;  // MarkRegionDirty calls
    void ResetRecord() { asked = false, rowsTaken = rowsGivenBack = 0, dirty.clear(); }

private:
    std::size_t Offset(int y) const {
        return static_cast<std::size_t>(bottomUp_ ? height_ - 1 - y : y) * static_cast<std::size_t>(pitch_);
    }

    int width_, height_, depth_, pitch_;
    bool bottomUp_;
    std::vector<std::uint32_t> pixels_;  // empty for a region of another bitmap
    std::vector<unsigned char*> rows_;
};

}  // namespace pgfx::host
