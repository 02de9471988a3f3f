// The room's placement from the engine's batch matrices.
#include "display/room_placement.h"

#include <cmath>

namespace pgfx {

namespace {

// a x b for 4x4 row-major matrices.
void Multiply(const double* a, const double* b, double* out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
            out[i * 4 + j] = sum;
        }
}

bool AllFinite(const double* m, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// The batch's three matrices as doubles; false when any term is not finite.
bool ReadMatrices(const StageMatrices& matrices, double* world, double* view, double* projection) {
    for (int i = 0; i < 16; ++i) {
        world[i] = matrices.World[i];
        view[i] = matrices.View[i];
        projection[i] = matrices.Projection[i];
    }
    return AllFinite(world, 16) && AllFinite(view, 16) && AllFinite(projection, 16);
}

// Whether a world-view(-projection) product is not flat: w depends on the
// point, or is 0.
bool NotFlat(const double* m) {
    const double w = m[15];
    return w == 0.0 || std::fabs(m[3]) + std::fabs(m[7]) > 1e-7 * std::fabs(w);
}

// Built pixels within this distance of where they go are left where they
// are: float matrices never give a plain camera's map exactly.
constexpr double kStillPixels = 1.0 / 512.0;

bool MovesNothing(const PixelMap& map, const D3DVIEWPORT9& viewport) {
    const double xs[2] = {static_cast<double>(viewport.X), static_cast<double>(viewport.X) + viewport.Width};
    const double ys[2] = {static_cast<double>(viewport.Y), static_cast<double>(viewport.Y) + viewport.Height};
    for (double x : xs)
        for (double y : ys) {
            const double mx = map.xx * x + map.xy * y + map.x0, my = map.yx * x + map.yy * y + map.y0;
            if (std::fabs(mx - x) > kStillPixels || std::fabs(my - y) > kStillPixels) return false;
        }
    return true;
}

}  // namespace

bool RoomPlacement(const StageMatrices& matrices, const D3DVIEWPORT9& viewport, const PictureMap& picture,
                   double viewportX, double viewportY, PixelMap& placement) {
    double world[16], view[16], projection[16];
    if (!ReadMatrices(matrices, world, view, projection)) return false;
    // The engine's projection is orthographic over its native size, W x H
    // (2/W and 2/H on the diagonal), centred on the origin with y up; its
    // sprites are placed in that frame at (x - W/2, H/2 - y).
    if (projection[0] == 0.0 || projection[5] == 0.0) return false;
    const double halfWidth = 1.0 / projection[0], halfHeight = 1.0 / projection[5];
    if (picture.ScaleX == 0.0f || picture.ScaleY == 0.0f || viewport.Width == 0 || viewport.Height == 0) return false;

    double worldView[16], m[16];
    Multiply(world, view, worldView);
    Multiply(worldView, projection, m);
    if (NotFlat(m)) return false;
    const double w = m[15];

    // The pixel of room point r: the viewport's centre plus half its size
    // times r's clip coordinates (y up on the screen is y down in pixels).
    const double kx = viewport.Width / (2.0 * w), ky = viewport.Height / (2.0 * w);
    PixelMap engine;
    engine.xx = kx * m[0];
    engine.xy = -kx * m[4];
    engine.x0 = viewport.X + viewport.Width / 2.0 + kx * (-m[0] * halfWidth + m[4] * halfHeight + m[12]);
    engine.yx = -ky * m[1];
    engine.yy = ky * m[5];
    engine.y0 = viewport.Y + viewport.Height / 2.0 - ky * (-m[1] * halfWidth + m[5] * halfHeight + m[13]);

    // A built pixel's room point: its native point plus the viewport read.
    PixelMap room;
    room.xx = 1.0 / picture.ScaleX;
    room.x0 = -picture.Left / static_cast<double>(picture.ScaleX) + viewportX;
    room.yy = 1.0 / picture.ScaleY;
    room.y0 = -picture.Top / static_cast<double>(picture.ScaleY) + viewportY;

    const PixelMap map = room.Then(engine);
    const double terms[6] = {map.xx, map.xy, map.x0, map.yx, map.yy, map.y0};
    if (!AllFinite(terms, 6)) return false;
    placement = MovesNothing(map, viewport) ? PixelMap{} : map;
    return true;
}

bool BatchRoomMap(const StageMatrices& matrices, PixelMap& roomToScreen, double& screenWidth, double& screenHeight) {
    double world[16], view[16], projection[16];
    if (!ReadMatrices(matrices, world, view, projection)) return false;
    if (projection[0] <= 0.0 || projection[5] <= 0.0) return false;
    const double halfWidth = 1.0 / projection[0], halfHeight = 1.0 / projection[5];
    double m[16];
    Multiply(world, view, m);
    if (NotFlat(m)) return false;
    const double w = m[15];
    // Room point (x, y) is the sprite point (x - W/2, H/2 - y); on the
    // screen (W/2 + X, H/2 - Y) for its image (X, Y) under the world matrix.
    PixelMap map;
    map.xx = m[0] / w;
    map.xy = -m[4] / w;
    map.x0 = halfWidth + (-m[0] * halfWidth + m[4] * halfHeight + m[12]) / w;
    map.yx = -m[1] / w;
    map.yy = m[5] / w;
    map.y0 = halfHeight - (-m[1] * halfWidth + m[5] * halfHeight + m[13]) / w;
    const double terms[6] = {map.xx, map.xy, map.x0, map.yx, map.yy, map.y0};
    if (!AllFinite(terms, 6) || map.xx * map.yy - map.xy * map.yx == 0.0) return false;
    roomToScreen = map;
    screenWidth = 2.0 * halfWidth;
    screenHeight = 2.0 * halfHeight;
    return true;
}

}  // namespace pgfx
