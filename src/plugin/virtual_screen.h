// The engine's side of drawing into its virtual screen: asking for the
// screen of the current event, its size, depth and raw rows, and marking
// what was drawn (stage/stage_target.h does the drawing).
#pragma once

#include <cstdint>

#include "render/placement.h"

namespace pgfx {

// Draws channels first .. first + 2, moved by `placement` (as a pass on the
// engine's device is), into the current event's virtual screen: GetVirtualScreen, GetBitmapDimensions (every time: the screen's
// size and depth may change between events), GetRawBitmapSurface, the
// drawing, MarkRegionDirty over what was drawn (interface 12 and later),
// then ReleaseBitmapSurface. When none of the channels holds anything to
// draw the engine is not asked for its screen at all, so that it has none to
// upload. No screen (outside an event), a depth other than 32 or an
// unusable size draw nothing.
//
// At a room viewport's pre-screen draw of engines that give each camera its
// own screen (3.6 and later) the channels go onto it at that camera
// (stage/stage_camera.h): moved by the viewport read less the camera.
void StagePass(std::uint32_t first, const PixelMap& placement = PixelMap{});

// Forgets where room viewports were found (tests that start over).
void ResetVirtualScreen();

}  // namespace pgfx
