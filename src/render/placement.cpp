// Affine maps of back-buffer pixels.
#include "render/placement.h"

namespace pgfx {

// Derives, chains and applies affine pixel maps: MapBetween builds one from two picture
// placements, and Then multiplies two so that this map acts first and `o` second.
PixelMap PixelMap::Then(const PixelMap& o) const {
    PixelMap m;
    m.xx = o.xx * xx + o.xy * yx;
    m.xy = o.xx * xy + o.xy * yy;
    m.x0 = o.xx * x0 + o.xy * y0 + o.x0;
    m.yx = o.yx * xx + o.yy * yx;
    m.yy = o.yx * xy + o.yy * yy;
    m.y0 = o.yx * x0 + o.yy * y0 + o.y0;
    return m;
}

void PixelMap::Apply(float& x, float& y) const {
    // Both inputs are saved first, because y' needs the old x.
    const double px = x, py = y;
    x = static_cast<float>(xx * px + xy * py + x0);
    y = static_cast<float>(yx * px + yy * py + y0);
}

PixelMap MapBetween(const PictureMap& from, const PictureMap& to) {
    PixelMap m;
    if (from == to || from.ScaleX == 0.0f || from.ScaleY == 0.0f) return m;
    // Native x = (x - from.Left) / from.ScaleX, placed at to.Left + native x * to.ScaleX.
    m.xx = static_cast<double>(to.ScaleX) / from.ScaleX;
    // With Left 10, ScaleX 2 going to Left 30, ScaleX 3, xx is 1.5 and x0 is 15, so pixel 20
    // (native 5) lands at 45.
    m.x0 = to.Left - from.Left * m.xx;
    m.yy = static_cast<double>(to.ScaleY) / from.ScaleY;
    m.y0 = to.Top - from.Top * m.yy;
    return m;
}

}  // namespace pgfx
