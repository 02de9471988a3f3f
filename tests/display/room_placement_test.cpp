// The room channels' placement from the engine's batch matrices: a room
// point built where the plug-in builds it lands where the engine's batch
// draws that room point, for cameras that scroll, zoom, turn, shake and
// flip, in a native target and at screen resolution; a plain camera moves
// nothing; matrices that cannot be used move nothing either.
#include <gtest/gtest.h>

#include <cmath>

#include "display/room_placement.h"

namespace {

using pgfx::PictureMap;
using pgfx::PixelMap;

constexpr double kNativeWidth = 320, kNativeHeight = 200;

// Where a room point is seen, as plain geometry: the screen (native pixels,
// y down) is s = A r + t for room point r.
struct ScreenMap {
    double a = 1, b = 0, c = 0, d = 1;  // s.x = a r.x + b r.y + tx, s.y = c r.x + d r.y + ty
    double tx = 0, ty = 0;
};

// The engine's world matrix for such a map: it works in a frame centred on
// the native picture with y up, where a sprite at native (x, y) has its
// corner at (x - W/2, H/2 - y); row-major for row vectors, as Direct3D 9.
void WorldFor(const ScreenMap& s, float* world) {
    const double hw = kNativeWidth / 2, hh = kNativeHeight / 2;
    // S = F(A F^-1(L) + t) with F(p) = (p.x - hw, hh - p.y).
    const double xx = s.a, xy = -s.b, yx = -s.c, yy = s.d;  // the linear part in the y-up frame
    const double ox = s.a * hw + s.b * hh + s.tx - hw;      // where L = (0, 0), i.e. r = (hw, hh), goes
    const double oy = hh - (s.c * hw + s.d * hh + s.ty);
    const double m[16] = {xx, yx, 0, 0, xy, yy, 0, 0, 0, 0, 1, 0, ox, oy, 0, 1};
    for (int i = 0; i < 16; ++i) world[i] = static_cast<float>(m[i]);
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kOrtho[16] = {static_cast<float>(2 / kNativeWidth), 0, 0, 0, 0, static_cast<float>(2 / kNativeHeight), 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 1};

struct Case {
    const char* what;
    ScreenMap screen;
    double viewportX, viewportY;  // what GetViewportX/Y read this frame
    bool identity;
};

TEST(RoomPlacement, BuiltRoomPointsLandWhereTheBatchDrawsThem) {
    const double turn = std::acos(-1.0) / 2;  // a quarter turn
    const Case cases[] = {
        {"plain camera at the viewport read", {1, 0, 0, 1, -40, -10}, 40, 10, true},
        {"plain camera, nothing scrolled", {}, 0, 0, true},
        {"second viewport on the right half, its camera at x 100", {1, 0, 0, 1, 160 - 100, 0}, 40, 0, false},
        {"zoomed twice about the camera at (100, 50)", {2, 0, 0, 2, -200, -100}, 100, 50, false},
        {"shaken 6 lines down", {1, 0, 0, 1, -40, 6}, 40, 0, false},
        {"flipped left to right", {-1, 0, 0, 1, 320, 0}, 0, 0, false},
        {"turned a quarter about the picture's centre",
         {std::cos(turn), -std::sin(turn), std::sin(turn), std::cos(turn), 160 + 100, 100 - 160}, 0, 0, false},
    };
    struct Target {
        const char* what;
        D3DVIEWPORT9 viewport;
        PictureMap picture;
    } const targets[] = {
        {"native target", {0, 0, 320, 200, 0, 1}, {0, 0, 1, 1}},
        {"screen resolution, 1920x1080", {96, 0, 1728, 1080, 0, 1}, {96, 0, 5.4f, 5.4f}},
    };
    for (const Target& target : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(target.what) + ": " + c.what);
            float world[16];
            WorldFor(c.screen, world);
            PixelMap placement;
            ASSERT_TRUE(pgfx::RoomPlacement({world, kIdentity, kOrtho}, target.viewport, target.picture, c.viewportX,
                                            c.viewportY, placement));
            EXPECT_EQ(placement.IsIdentity(), c.identity);
            for (const auto& [rx, ry] : {std::pair{200.0, 100.0}, std::pair{0.0, 0.0}, std::pair{57.0, 181.0}}) {
                // Built: the native point is the room point less the viewport read.
                float x = static_cast<float>(target.picture.Left + (rx - c.viewportX) * target.picture.ScaleX);
                float y = static_cast<float>(target.picture.Top + (ry - c.viewportY) * target.picture.ScaleY);
                placement.Apply(x, y);
                const double sx = c.screen.a * rx + c.screen.b * ry + c.screen.tx;
                const double sy = c.screen.c * rx + c.screen.d * ry + c.screen.ty;
                EXPECT_NEAR(x, target.picture.Left + sx * target.picture.ScaleX, 0.01) << rx << "," << ry;
                EXPECT_NEAR(y, target.picture.Top + sy * target.picture.ScaleY, 0.01) << rx << "," << ry;
            }
        }
    }
}

TEST(RoomPlacement, MatricesThatCannotBeUsedMoveNothing) {
    const float zeros[16] = {};
    float perspective[16];
    std::copy(std::begin(kOrtho), std::end(kOrtho), perspective);
    perspective[11] = 1;  // w from z: a perspective
    perspective[3] = 0.01f;
    float infinite[16];
    std::copy(std::begin(kIdentity), std::end(kIdentity), infinite);
    infinite[12] = INFINITY;
    const D3DVIEWPORT9 viewport{0, 0, 320, 200, 0, 1};
    const struct {
        const char* what;
        pgfx::StageMatrices matrices;
    } cases[] = {
        {"all zero (the software renderer)", {zeros, zeros, zeros}},
        {"a perspective", {kIdentity, kIdentity, perspective}},
        {"not finite", {infinite, kIdentity, kOrtho}},
    };
    for (const auto& c : cases) {
        PixelMap placement;
        placement.x0 = 123;
        EXPECT_FALSE(pgfx::RoomPlacement(c.matrices, viewport, PictureMap{}, 0, 0, placement)) << c.what;
        EXPECT_EQ(placement.x0, 123) << c.what;
    }
}

}  // namespace
