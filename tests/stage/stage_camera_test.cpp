// Finding which room a room viewport's virtual screen shows, from what the
// engine tells: its batch's room-to-screen map, and ViewportToRoom, which
// answers through the viewport on top at a screen point and through the
// primary one where none is. The engine here is a list of unturned
// viewports over a 320x240 screen, drawn in order (the last on top).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stage/stage_camera.h"

namespace {

using pgfx::PixelMap;

constexpr std::int32_t kScreenWidth = 320, kScreenHeight = 240;

struct View {
    std::int32_t x, y, w, h;       // on the screen
    std::int32_t cameraX, cameraY;  // in the room
    double zoom = 1.0;
};

// Where the engine shows room points through `v`, its screen moved down by `shake`.
PixelMap MapOf(const View& v, double shake = 0.0) {
    PixelMap m;
    m.xx = m.yy = v.zoom;
    m.x0 = v.x - v.zoom * v.cameraX;
    m.y0 = v.y - v.zoom * v.cameraY + shake;
    return m;
}

// The engine's ViewportToRoom: the viewport on top at the point, else the
// primary (the first); the fraction dropped.
pgfx::ScreenToRoom EngineOf(const std::vector<View>& views) {
    return [views](std::int32_t& x, std::int32_t& y) {
        const View* on = &views.front();
        for (auto v = views.rbegin(); v != views.rend(); ++v)
            if (x >= v->x && y >= v->y && x < v->x + v->w && y < v->y + v->h) {
                on = &*v;
                break;
            }
        const double rx = on->cameraX + (x - on->x) / on->zoom, ry = on->cameraY + (y - on->y) / on->zoom;
        x = static_cast<std::int32_t>(std::trunc(rx));
        y = static_cast<std::int32_t>(std::trunc(ry));
    };
}

TEST(StageCamera, AViewportIsFoundWhereverItShowsAsItself) {
    const View full{0, 0, 320, 240, 10, 5};
    const struct Case {
        const char* name;
        std::vector<View> views;  // the one sought is the last
        double shake;
        std::vector<std::int32_t> hint;  // empty: none
    } cases[] = {
        {"the right half of a split screen", {{0, 0, 160, 240, 50, 0}, {160, 0, 160, 240, 150, 0}}, 0, {}},
        {"the lower half, its camera as far right as the upper's",
         {{0, 0, 320, 120, 30, 0}, {0, 120, 320, 120, 30, 90}}, 0, {}},
        {"a picture-in-picture in the screen's corner", {full, {0, 0, 80, 60, 200, 100}}, 0, {}},
        {"one partly off the screen's left edge", {full, {-40, 20, 160, 120, 100, 40}}, 0, {}},
        {"a zoomed one", {full, {160, 0, 160, 240, 120, 30, 2.0}}, 0, {}},
        {"on a shaken screen", {{0, 0, 160, 240, 50, 0}, {160, 0, 160, 240, 150, 0}}, 6, {}},
        {"the lower half on a shaken screen", {{0, 0, 320, 120, 30, 0}, {0, 120, 320, 120, 30, 90}}, 6, {}},
        {"the lower half, found before, on a shaken screen",
         {{0, 0, 320, 120, 30, 0}, {0, 120, 320, 120, 30, 90}}, 6, {0, 120}},
        {"after it moved from where it was found", {{0, 0, 160, 240, 50, 0}, {160, 0, 160, 240, 150, 0}}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const View& sought = c.views.back();
        std::int32_t x = -999, y = -999;
        ASSERT_TRUE(pgfx::FindViewport(MapOf(sought, c.shake), sought.w / sought.zoom, sought.h / sought.zoom,
                                       kScreenWidth, kScreenHeight, EngineOf(c.views),
                                       c.hint.empty() ? nullptr : c.hint.data(), x, y));
        EXPECT_EQ(x, sought.x);
        EXPECT_EQ(y, sought.y);
        // Its corner gives its camera.
        std::int32_t cameraX = 0, cameraY = 0;
        pgfx::CameraOfViewport(MapOf(sought), sought.w / sought.zoom, sought.h / sought.zoom, x, y, cameraX, cameraY);
        EXPECT_EQ(cameraX, sought.cameraX);
        EXPECT_EQ(cameraY, sought.cameraY);
    }
}

TEST(StageCamera, AViewportThatShowsNowhereAsItselfIsNotFound) {
    const View full{0, 0, 320, 240, 10, 5};
    // Off the screen; and wholly under another.
    for (const View& sought : {View{400, 0, 160, 120, 0, 0}, View{40, 40, 80, 60, 0, 0}}) {
        const std::vector<View> views = {full, sought, {20, 20, 200, 150, 70, 70}};
        std::int32_t x = 0, y = 0;
        EXPECT_FALSE(pgfx::FindViewport(MapOf(sought), sought.w, sought.h, kScreenWidth, kScreenHeight, EngineOf(views),
                                        nullptr, x, y))
            << sought.x << "," << sought.y;
    }
}

TEST(StageCamera, ARegionsCameraIsWhatMostOfItsPointsSay) {
    // The primary viewport, with a picture-in-picture over its top-left corner.
    const std::vector<View> views = {{0, 0, 320, 240, 24, 8}, {0, 0, 80, 60, 200, 100}};
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(pgfx::CameraOfRegion(0, 0, 320, 240, kScreenWidth, kScreenHeight, EngineOf(views), x, y));
    EXPECT_EQ(x, 24);
    EXPECT_EQ(y, 8);
    ASSERT_TRUE(pgfx::CameraOfRegion(0, 0, 80, 60, kScreenWidth, kScreenHeight, EngineOf(views), x, y));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
}

TEST(StageCamera, ThePrimaryMapIsKnownButForTheShake) {
    const View primary{0, 0, 320, 240, 24, 8}, other{160, 0, 160, 240, 150, 0};
    const pgfx::RoomToScreen engine = [&](std::int32_t& x, std::int32_t& y) {
        x = static_cast<std::int32_t>(primary.x + (x - primary.cameraX) * primary.zoom);
        y = static_cast<std::int32_t>(primary.y + (y - primary.cameraY) * primary.zoom);
    };
    EXPECT_TRUE(pgfx::IsPrimaryMap(MapOf(primary), engine));
    EXPECT_TRUE(pgfx::IsPrimaryMap(MapOf(primary, 5), engine));
    EXPECT_FALSE(pgfx::IsPrimaryMap(MapOf(primary, -5), engine));
    EXPECT_FALSE(pgfx::IsPrimaryMap(MapOf(other), engine));
    View zoomed = primary;
    zoomed.zoom = 2.0;
    EXPECT_FALSE(pgfx::IsPrimaryMap(MapOf(zoomed), engine));
}

}  // namespace
