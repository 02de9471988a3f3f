/*
 * Turns room viewports, cameras and the screen's shake into what a batch is drawn with: affine
 * maps, clipping rectangles and Direct3D world matrices. RoomBatches picks the viewports to draw
 * and builds a batch for each from RoomScreenMap, NativeMap::Then and BatchClip, while ScreenBatch
 * makes one that only shakes. BatchWorld converts a finished map to the centred, y-up frame, and
 * Inverse leads screen points back. The functions share no state, so they can be called in any
 * order.
 */
#include "device/room_views.h"

#include <algorithm>
#include <cmath>

namespace pgfx::host {

// This map acts first, so its offset goes through the linear part of `o` before o's own offset is
// added. Swapping the two gives another result once one of them scales or turns.
NativeMap NativeMap::Then(const NativeMap& o) const {
    NativeMap m;
    m.xx = o.xx * xx + o.xy * yx;
    m.xy = o.xx * xy + o.xy * yy;
    m.x0 = o.xx * x0 + o.xy * y0 + o.x0;
    m.yx = o.yx * xx + o.yy * yx;
    m.yy = o.yx * xy + o.yy * yy;
    m.y0 = o.yx * x0 + o.yy * y0 + o.y0;
    return m;
}

NativeMap NativeMap::Move(double dx, double dy) {
    NativeMap m;
    m.x0 = dx;
    m.y0 = dy;
    return m;
}

NativeMap RoomScreenMap(const RoomViewport& v, double shake) {
    const double zoom = v.zoom > 0.0 ? v.zoom : 1.0;
    // The camera's centre, in the room, comes to the viewport's centre.
    const double centreX = v.cameraX + v.rect.width / (2.0 * zoom);
    const double centreY = v.cameraY + v.rect.height / (2.0 * zoom);
    const double turn = v.rotation * std::acos(-1.0) / 180.0;
    const double c = std::cos(turn) * zoom, s = std::sin(turn) * zoom;
    NativeMap m;
    // Clockwise on a screen whose y grows downward.
    m.xx = c, m.xy = -s;
    m.yx = s, m.yy = c;
    m.x0 = v.rect.x + v.rect.width / 2.0 - (c * centreX - s * centreY);
    m.y0 = v.rect.y + v.rect.height / 2.0 - (s * centreX + c * centreY) + shake;
    // A plain camera stays exact: no rounding from the turn's cosine.
    if (v.rotation == 0.0) {
        m.xy = m.yx = 0.0;
        m.xx = m.yy = zoom;
        // The centre cancels out here: with rect.x 0, width 320, zoom 2 and cameraX 10 it is 90,
        // and 160 - 2 * 90 is the same -20 as -2 * 10.
        m.x0 = v.rect.x - zoom * v.cameraX;
        m.y0 = v.rect.y - zoom * v.cameraY + shake;
    }
    return m;
}

NativeMap ShakeMap(double shake) { return NativeMap::Move(0.0, shake); }

NativeMap Inverse(const NativeMap& m) {
    const double det = m.xx * m.yy - m.xy * m.yx;
    // A NaN determinant is not equal to 0, so finiteness is asked for separately; dividing by it
    // would spread NaN through the whole map.
    if (det == 0.0 || !std::isfinite(det)) return NativeMap{};
    NativeMap inverse;
    inverse.xx = m.yy / det, inverse.xy = -m.xy / det;
    inverse.yx = -m.yx / det, inverse.yy = m.xx / det;
    inverse.x0 = -(inverse.xx * m.x0 + inverse.xy * m.y0);
    inverse.y0 = -(inverse.yx * m.x0 + inverse.yy * m.y0);
    return inverse;
}

layout::Rect CameraRect(const RoomViewport& v) {
    const double zoom = v.zoom > 0.0 ? v.zoom : 1.0;
    const int width = std::max(1, static_cast<int>(std::lround(v.rect.width / zoom)));
    const int height = std::max(1, static_cast<int>(std::lround(v.rect.height / zoom)));
    return layout::Rect{static_cast<int>(std::lround(v.cameraX)), static_cast<int>(std::lround(v.cameraY)), width,
                        height};
}

D3DMATRIX BatchWorld(const NativeMap& map, int nativeWidth, int nativeHeight) {
    const double hw = nativeWidth / 2.0, hh = nativeHeight / 2.0;
    D3DMATRIX w{};
    w._11 = static_cast<float>(map.xx);
    w._12 = static_cast<float>(-map.yx);
    w._21 = static_cast<float>(-map.xy);
    w._22 = static_cast<float>(map.yy);
    w._33 = 1.0f;
    // Positions are relative to the picture's centre, so the translation is where the centre goes,
    // less the centre. A shake of 5 pixels down gives hh - (hh + 5) = -5, which is down when y
    // grows upward.
    w._41 = static_cast<float>(map.xx * hw + map.xy * hh + map.x0 - hw);
    w._42 = static_cast<float>(hh - (map.yx * hw + map.yy * hh + map.y0));
    w._44 = 1.0f;
    return w;
}

std::vector<Batch> RoomBatches(const std::vector<RoomViewport>& viewports, Generation generation,
                               layout::RenderMode mode, int nativeWidth, int nativeHeight, int viewportX,
                               int viewportY, int shake) {
    const RoomViewport whole{layout::Rect{0, 0, nativeWidth, nativeHeight}, static_cast<double>(viewportX),
                             static_cast<double>(viewportY)};
    std::vector<RoomViewport> drawn = {whole};
    if (!viewports.empty() && Traits(generation).roomViewports && mode != layout::RenderMode::BackBuffer) {
        drawn = viewports;
        if (!Traits(generation).cameraRotation)
            for (RoomViewport& v : drawn) v.rotation = 0.0;
    }
    std::vector<Batch> batches;
    for (const RoomViewport& v : drawn) {
        Batch b;
        b.room = RoomScreenMap(v, shake);
        // The layers are already scrolled by the primary camera, so its scroll is added back to
        // reach room points before the viewport's map applies. For the whole-screen viewport the
        // two cancel and only the shake is left.
        b.layers = NativeMap::Move(viewportX, viewportY).Then(b.room);
        b.clip = BatchClip(v.rect, shake, nativeWidth, nativeHeight);
        b.view = v;
        b.drawsRoom = true;
        batches.push_back(b);
    }
    return batches;
}

Batch ScreenBatch(int nativeWidth, int nativeHeight, int shake) {
    Batch b;
    b.room = b.layers = ShakeMap(shake);
    b.clip = layout::Rect{0, 0, nativeWidth, nativeHeight};
    return b;
}

layout::Rect BatchClip(const layout::Rect& rect, double shake, int nativeWidth, int nativeHeight) {
    // Clipping works in whole pixels. A shake of 5 on a full picture of 200 rows gives top 5 and
    // bottom 200, so 195 rows.
    const int dy = static_cast<int>(std::lround(shake));
    const int left = std::max(rect.x, 0), top = std::max(rect.y + dy, 0);
    const int right = std::min(rect.x + rect.width, nativeWidth);
    const int bottom = std::min(rect.y + dy + rect.height, nativeHeight);
    if (right <= left || bottom <= top) return layout::Rect{0, 0, 0, 0};
    return layout::Rect{left, top, right - left, bottom - top};
}

}  // namespace pgfx::host
