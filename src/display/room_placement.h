// Where the room's channels (0 to 2) are drawn at a pre-screen draw, from
// the engine's own transform of the batch being drawn.
//
// From 3.5 the engine draws each room viewport as a batch whose world matrix
// holds the viewport's place and scale on the screen, the camera's scroll,
// zoom and (4.0) rotation, and the screen's shake and flip; plug-ins read it
// with GetRenderStageDesc. The plug-in builds its quads for the picture
// (display.h) at a native point that is a room point less the viewport it
// read that frame (GetViewportX/GetViewportY, 0 where the engine has none):
// an emitter at world position p is built at p less twice the viewport, the
// room point p less the viewport (the doubled-viewport rule), and a sprite at
// screen position s at the room point s plus the viewport. The placement
// takes each built pixel back to its room point and on through the batch's
// matrices and the target's viewport to the pixel where the engine draws
// that room point. With a plain camera (no offset, zoom, rotation or shake,
// the camera at the viewport read) that is the pixel it was built at, and
// the placement is the identity: the quads are drawn bit for bit as built.
#pragma once

#include "pgfx_platform.h"
#include "render/placement.h"

namespace pgfx {

// The batch's matrices as the engine hands them over: 16 floats each,
// row-major for row vectors, as Direct3D 9 keeps them.
struct StageMatrices {
    const float* World;
    const float* View;
    const float* Projection;
};

// The map from the built pixels of `picture` to those where this batch
// draws the same room points, with the target's viewport; the identity
// when they are the same to 1/512 of a pixel. False, and nothing to move,
// when the matrices cannot be used: all zero (the engine's software
// renderer, or an engine that filled nothing), a projection that is not the
// engine's orthographic one or a perspective, or values that are not finite.
bool RoomPlacement(const StageMatrices& matrices, const D3DVIEWPORT9& viewport, const PictureMap& picture,
                   double viewportX, double viewportY, PixelMap& placement);

// Where the batch shows room points on the game's screen, in its native
// pixels (y down), and the screen's size, from the batch's matrices, as
// both the engine's Direct3D and its OpenGL renderers place a sprite: at
// the screen's centre plus the world matrix applied to the sprite's point
// less that centre with y up. Only the projection's scale is read (W x H
// from 2/W and 2/H on its diagonal), so that Direct3D's projection about
// the centre and GL's from the corner (ortho(0, W, 0, H)) read alike; the
// view is the identity in both. False as for RoomPlacement.
bool BatchRoomMap(const StageMatrices& matrices, PixelMap& roomToScreen, double& screenWidth, double& screenHeight);

}  // namespace pgfx
