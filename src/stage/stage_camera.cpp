#include "stage/stage_camera.h"

#include <algorithm>
#include <cmath>

namespace pgfx {

namespace {

// ShakeScreen moves the whole screen down by up to this many pixels (the
// engine's largest amount is 30); the batch's matrices carry the shake,
// ViewportToRoom does not.
constexpr double kLargestShake = 32.0;

struct Inverse {
    PixelMap m;
    bool ok = false;
};

Inverse InverseOf(const PixelMap& map) {
    Inverse inverse;
    const double det = map.xx * map.yy - map.xy * map.yx;
    if (det == 0.0 || !std::isfinite(det)) return inverse;
    PixelMap& m = inverse.m;
    m.xx = map.yy / det, m.xy = -map.xy / det;
    m.yx = -map.yx / det, m.yy = map.xx / det;
    m.x0 = -(m.xx * map.x0 + m.xy * map.y0);
    m.y0 = -(m.yx * map.x0 + m.yy * map.y0);
    inverse.ok = true;
    return inverse;
}

std::int32_t Nearest(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return 0;
    return static_cast<std::int32_t>(std::lround(v));
}

// How ViewportToRoom's answer at screen point (x, y) stands to the room
// point the map takes the point back to: the same (to a pixel: the engine
// drops the fraction) on x, and on y later by what the shake moved the
// screen, over the zoom. Where the viewport on top is the one the map
// describes, that lateness is the same at every point of it.
class Probe {
public:
    Probe(const PixelMap& back, double zoom, const ScreenToRoom& toRoom)
        : back_(back), shake_(kLargestShake / std::max(zoom, 1e-6)), toRoom_(toRoom) {}

    // Whether the answer at (x, y) can be this viewport's, on a screen
    // shaken by at most the largest shake; how late its y is.
    bool Could(std::int32_t x, std::int32_t y, double& late) const {
        double dx = 0.0;
        Measure(x, y, dx, late);
        return std::fabs(dx) <= kSlack && late >= -kSlack && late <= shake_ + kSlack;
    }
    // Whether it is, on a screen shaken so that y is `late` behind.
    bool Is(std::int32_t x, std::int32_t y, double late) const {
        double dx = 0.0, dy = 0.0;
        Measure(x, y, dx, dy);
        return std::fabs(dx) <= kSlack && std::fabs(dy - late) <= kSlack;
    }

private:
    static constexpr double kSlack = 1.5;
    void Measure(std::int32_t x, std::int32_t y, double& dx, double& dy) const {
        std::int32_t rx = x, ry = y;
        toRoom_(rx, ry);
        dx = rx - (back_.xx * x + back_.xy * y + back_.x0);
        dy = ry - (back_.yx * x + back_.yy * y + back_.y0);
    }
    PixelMap back_;
    double shake_;
    const ScreenToRoom& toRoom_;
};

// The first of [from, to] (either order) for which `inside` holds, walking
// from `to`, where it holds, towards `from`: a binary search over a range
// that is inside up to one edge and outside beyond it.
template <typename Inside>
std::int32_t Edge(std::int32_t inner, std::int32_t outer, Inside inside) {
    while (std::abs(outer - inner) > 1) {
        const std::int32_t middle = inner + (outer - inner) / 2;
        if (inside(middle)) inner = middle;
        else outer = middle;
    }
    return inside(outer) ? outer : inner;
}

// The viewport's near corner along one axis, from a point `at` inside it:
// its first pixel, found from the near edge where that is on the screen,
// else from the far edge and the viewport's extent `span` (in whole pixels
// where it is one). False when both edges lie off the screen.
template <typename Inside>
bool Corner(std::int32_t at, std::int32_t screen, double span, Inside inside, std::int32_t& corner) {
    const std::int32_t reach = static_cast<std::int32_t>(std::ceil(span)) + 1;
    const std::int32_t nearEdge = Edge(at, std::max<std::int32_t>(at - reach, -1), [&](std::int32_t v) {
        return v >= 0 && inside(v);
    });
    if (nearEdge > 0) {
        corner = nearEdge;
        return true;
    }
    const std::int32_t farEdge = Edge(at, std::min<std::int32_t>(at + reach, screen), [&](std::int32_t v) {
        return v < screen && inside(v);
    });
    if (farEdge < screen - 1) {
        corner = Nearest(farEdge + 1 - span);
        return true;
    }
    // Both edges at the screen's: the viewport spans it, from 0 if it is as large.
    if (std::fabs(span - screen) <= 0.5) {
        corner = 0;
        return true;
    }
    return false;
}

}  // namespace

bool IsPrimaryMap(const PixelMap& map, const RoomToScreen& primary) {
    constexpr std::int32_t kFar = 4096;
    const double shake = kLargestShake / std::max(MapZoom(map), 1e-6);
    for (const std::int32_t r : {0, kFar}) {
        std::int32_t x = r, y = r;
        primary(x, y);
        const double mx = map.xx * r + map.xy * r + map.x0, my = map.yx * r + map.yy * r + map.y0;
        const double dy = my - y;
        if (std::fabs(mx - x) > 1.5 || dy < -1.5 || dy > shake * MapZoom(map) + 1.5) return false;
    }
    return true;
}

double MapZoom(const PixelMap& m) { return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)); }

void CameraOfViewport(const PixelMap& roomToScreen, double cameraWidth, double cameraHeight, double viewX,
                      double viewY, std::int32_t& cameraX, std::int32_t& cameraY) {
    const Inverse back = InverseOf(roomToScreen);
    const double zoom = MapZoom(roomToScreen);
    if (!back.ok) return;
    const double cx = viewX + zoom * cameraWidth / 2.0, cy = viewY + zoom * cameraHeight / 2.0;
    cameraX = Nearest(back.m.xx * cx + back.m.xy * cy + back.m.x0 - cameraWidth / 2.0);
    cameraY = Nearest(back.m.yx * cx + back.m.yy * cy + back.m.y0 - cameraHeight / 2.0);
}

bool SameCameraButTheShake(std::int32_t mapX, std::int32_t mapY, std::int32_t engineX, std::int32_t engineY,
                           double zoom) {
    const double dy = static_cast<double>(engineY) - mapY;
    return std::abs(engineX - mapX) <= 1 && dy >= -1.0 && dy <= kLargestShake / std::max(zoom, 1e-6) + 1.0;
}

bool CoversScreen(const PixelMap& roomToScreen, double cameraWidth, double cameraHeight, double screenWidth,
                  double screenHeight) {
    const double zoom = MapZoom(roomToScreen);
    return std::fabs(zoom * cameraWidth - screenWidth) <= 0.5 && std::fabs(zoom * cameraHeight - screenHeight) <= 0.5;
}

bool CameraOfRegion(std::int32_t viewX, std::int32_t viewY, std::int32_t width, std::int32_t height,
                    std::int32_t screenWidth, std::int32_t screenHeight, const ScreenToRoom& toRoom,
                    std::int32_t& cameraX, std::int32_t& cameraY) {
    if (width <= 0 || height <= 0) return false;
    const std::int32_t xs[3] = {0, width - 1, width / 2}, ys[3] = {0, height - 1, height / 2};
    const std::int32_t at[5][2] = {{xs[0], ys[0]}, {xs[1], ys[0]}, {xs[0], ys[1]}, {xs[1], ys[1]}, {xs[2], ys[2]}};
    std::int32_t found[5][2];
    int count = 0;
    for (const auto& a : at) {
        const std::int32_t sx = viewX + a[0], sy = viewY + a[1];
        if (sx < 0 || sy < 0 || sx >= screenWidth || sy >= screenHeight) continue;
        std::int32_t rx = sx, ry = sy;
        toRoom(rx, ry);
        found[count][0] = rx - a[0];
        found[count][1] = ry - a[1];
        ++count;
    }
    int best = -1, bestVotes = 1;
    for (int i = 0; i < count; ++i) {
        int votes = 0;
        for (int j = 0; j < count; ++j) votes += found[i][0] == found[j][0] && found[i][1] == found[j][1];
        if (votes > bestVotes) best = i, bestVotes = votes;
    }
    if (best < 0) return false;
    cameraX = found[best][0];
    cameraY = found[best][1];
    return true;
}

bool FindViewport(const PixelMap& roomToScreen, double cameraWidth, double cameraHeight, std::int32_t screenWidth,
                  std::int32_t screenHeight, const ScreenToRoom& toRoom, const std::int32_t* hint,
                  std::int32_t& viewX, std::int32_t& viewY) {
    const Inverse back = InverseOf(roomToScreen);
    const double zoom = MapZoom(roomToScreen);
    if (!back.ok || screenWidth <= 0 || screenHeight <= 0 || cameraWidth <= 0 || cameraHeight <= 0) return false;
    const double spanX = zoom * cameraWidth, spanY = zoom * cameraHeight;
    const Probe probe(back.m, zoom, toRoom);
    const auto onScreen = [&](std::int32_t x, std::int32_t y) {
        return x >= 0 && y >= 0 && x < screenWidth && y < screenHeight;
    };

    // The corner found before still holds when the viewport begins there:
    // this viewport at the corner and at its far ends, not just before it
    // (where that is on the screen).
    double late = 0.0;
    if (hint && onScreen(hint[0], hint[1]) && probe.Could(hint[0], hint[1], late)) {
        const auto is = [&](std::int32_t x, std::int32_t y) { return onScreen(x, y) && probe.Is(x, y, late); };
        const std::int32_t farX = Nearest(hint[0] + spanX) - 1, farY = Nearest(hint[1] + spanY) - 1;
        if (!is(hint[0] - 1, hint[1]) && !is(hint[0], hint[1] - 1) && (!onScreen(farX, hint[1]) || is(farX, hint[1])) &&
            (!onScreen(hint[0], farY) || is(hint[0], farY))) {
            viewX = hint[0];
            viewY = hint[1];
            return true;
        }
    }

    // Points half a viewport apart, so that one falls inside it wherever it
    // lies wholly on the screen. Of those that could be this viewport's the
    // one whose y is least late is taken: another viewport whose camera
    // shows the same room columns, further up the room, answers as this one
    // on a shaken screen would, but later.
    const std::int32_t stepX = std::max<std::int32_t>(1, static_cast<std::int32_t>(spanX / 2));
    const std::int32_t stepY = std::max<std::int32_t>(1, static_cast<std::int32_t>(spanY / 2));
    bool hit = false;
    std::int32_t atX = 0, atY = 0;
    for (std::int32_t y = stepY / 2; y < screenHeight; y += stepY)
        for (std::int32_t x = stepX / 2; x < screenWidth; x += stepX) {
            double lateHere = 0.0;
            if (!probe.Could(x, y, lateHere) || (hit && lateHere >= late - 0.5)) continue;
            hit = true;
            atX = x, atY = y, late = lateHere;
        }
    if (!hit) return false;
    std::int32_t cornerX = 0, cornerY = 0;
    if (!Corner(atX, screenWidth, spanX, [&](std::int32_t v) { return probe.Is(v, atY, late); }, cornerX) ||
        !Corner(atY, screenHeight, spanY, [&](std::int32_t v) { return probe.Is(atX, v, late); }, cornerY))
        return false;
    viewX = cornerX;
    viewY = cornerY;
    return true;
}

}  // namespace pgfx
