// Where quads that were built in one place are drawn in another: an affine
// map of back-buffer pixels. The renderer's quads hold pre-transformed
// vertices, which the device draws where they are, so a quad drawn
// elsewhere (in a second room viewport, shaken or zoomed with the room, or
// after the picture moved since it was built) is drawn from a copy of its
// vertices moved by such a map. The identity draws the quads' own buffers,
// bit for bit as built.
#pragma once

#include <cstdint>

namespace pgfx {

// Where native pixels land in the bound target: x at Left + native x *
// ScaleX, y at Top + native y * ScaleY (Top is the letterbox band or the
// picture's top edge). The display geometry works it out; sprites, emitters
// and fades are built with it.
struct PictureMap {
    float Left = 0.0f;
    float Top = 0.0f;
    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    bool operator==(const PictureMap&) const = default;
};

// x' = xx x + xy y + x0, y' = yx x + yy y + y0, in back-buffer pixels.
struct PixelMap {
    double xx = 1.0, xy = 0.0, x0 = 0.0;
    double yx = 0.0, yy = 1.0, y0 = 0.0;

    bool IsIdentity() const { return xx == 1.0 && xy == 0.0 && x0 == 0.0 && yx == 0.0 && yy == 1.0 && y0 == 0.0; }
    // This map, then `outer`.
    PixelMap Then(const PixelMap& outer) const;
    void Apply(float& x, float& y) const;
};

// From the pixels of a picture as `from` placed it to those of the same
// native points as `to` places them; the identity when the two are equal.
PixelMap MapBetween(const PictureMap& from, const PictureMap& to);

}  // namespace pgfx
