// The engine's room viewports and cameras, its screen shake, and the batch
// matrices they make, as the hosts stand in for them. From 3.5 the engine
// draws each visible room viewport as a batch whose world matrix places the
// room on the screen (viewport offset and scale, camera scroll, zoom and
// 4.0's rotation, the screen's shake) and clips the batch to the viewport;
// the UI and the last batch carry only the shake. The hosts draw the room's
// layers through these matrices and hand them to the plug-in with
// GetRenderStageDesc, so that both place a room point alike. Portable.
#pragma once

#include <vector>

#include "device/engine_generation.h"
#include "device/frame_layout.h"
#include "pgfx_platform.h"

namespace pgfx::host {

// An affine map of native screen pixels (y down): x' = xx x + xy y + x0,
// y' = yx x + yy y + y0.
struct NativeMap {
    double xx = 1.0, xy = 0.0, x0 = 0.0;
    double yx = 0.0, yy = 1.0, y0 = 0.0;

    bool IsIdentity() const { return xx == 1.0 && xy == 0.0 && x0 == 0.0 && yx == 0.0 && yy == 1.0 && y0 == 0.0; }
    // This map, then `outer`.
    NativeMap Then(const NativeMap& outer) const;
    static NativeMap Move(double dx, double dy);
};

// A room viewport: its rectangle on the screen in native pixels, and its
// camera: the room point at the camera's top-left corner, its zoom (screen
// pixels per room pixel) and its rotation about its centre in degrees,
// clockwise on the screen.
struct RoomViewport {
    layout::Rect rect;
    double cameraX = 0.0;
    double cameraY = 0.0;
    double zoom = 1.0;
    double rotation = 0.0;
};

// Where the engine shows room point r in this viewport, with the screen
// shaken `shake` native pixels down.
NativeMap RoomScreenMap(const RoomViewport& viewport, double shake);
// The inverse of an affine map: native screen pixels back to room points;
// the identity when the map cannot be inverted (a zoom of 0).
NativeMap Inverse(const NativeMap& map);

// The camera's rectangle in the room: its top-left corner and its size in
// room pixels, the viewport's size over the zoom, rounded as the engine
// keeps whole pixels (at least 1).
layout::Rect CameraRect(const RoomViewport& viewport);
// The shake alone: the UI's batch and the last one.
NativeMap ShakeMap(double shake);

// The world matrix of a batch whose native points go through `map`, in the
// engine's frame: centred on the native picture, y up, Direct3D's row-major
// layout. The engine places a sprite at native (x, y) at (x - W/2, H/2 - y)
// and multiplies its own transform by this.
D3DMATRIX BatchWorld(const NativeMap& map, int nativeWidth, int nativeHeight);

// The batch's clipping rectangle in native pixels: the viewport moved by the
// shake and kept inside the screen (empty when it lies outside).
layout::Rect BatchClip(const layout::Rect& rect, double shake, int nativeWidth, int nativeHeight);

// One batch as a host draws it: where it shows room points (`room`: what
// GetRenderStageDesc describes), where it moves the engine's layers, which
// the host places as the primary camera sees them (`layers`: the room's
// layers through the camera; the identity for a plain primary camera), and
// its clip.
// A room viewport's batch also carries the viewport it draws (`view`, and
// `drawsRoom` set), whose camera the engine's virtual screen covers there.
struct Batch {
    NativeMap room;
    NativeMap layers;
    layout::Rect clip;
    RoomViewport view;
    bool drawsRoom = false;
};

// The batches of a frame's room viewports as `generation` draws them in
// `mode`, in order: for each viewport given, or one over the whole screen
// whose camera is the primary camera (viewportX, viewportY) when none is;
// engines before 3.5, and any in the back-buffer mode (theirs), draw that
// one only, at the first camera's scroll; only 4.0 turns cameras.
std::vector<Batch> RoomBatches(const std::vector<RoomViewport>& viewports, Generation generation,
                               layout::RenderMode mode, int nativeWidth, int nativeHeight, int viewportX,
                               int viewportY, int shake);
// The UI's batch (and the last one): the whole screen, moved by the shake.
Batch ScreenBatch(int nativeWidth, int nativeHeight, int shake);

}  // namespace pgfx::host
