// Which room a room viewport's virtual screen shows.
//
// From AGS 3.6 the engine hands the plug-in, at each room viewport's
// pre-screen draw, a virtual screen the size of that viewport's camera, one
// pixel a room pixel from the camera's top-left corner: room point r is its
// pixel r less the camera's position C, whatever the camera's zoom or turn
// (the engine zooms and turns the screen with the room afterwards). The
// plug-in builds its room channels at a room point less the viewport it
// read (GetViewportX/Y, the primary camera; 0 in 4.0), so on a camera's
// screen they go moved by that viewport less C: nothing for the primary
// camera in 3.6.
//
// The engine does not say which camera a screen is. What the plug-in can
// learn of it, through the published interface only:
//   - the screen's size, the camera's size;
//   - under Direct3D and OpenGL (interface 25 on), the batch's matrices,
//     which give where the room lands on the screen (the viewport's place
//     less the camera's scroll times the zoom), but not the viewport's
//     place and the camera's position apart;
//   - under Software, whether the screen is a region of the engine's whole
//     screen (GetScreen), which the engine's Software driver makes for an
//     unzoomed, unturned camera whose viewport lies on the screen: the
//     region's place is the viewport's;
//   - ViewportToRoom: the room point under a screen point, through the
//     viewport on top there (for games of script API 3.5.0.7 and later; the
//     primary viewport before), and RoomToViewport through the primary one.
// A viewport whose place is known gives its camera at once: C is the room
// point under the viewport's centre less half the camera. These functions
// hold that arithmetic and the search for a viewport's place on the screen;
// plugin/virtual_screen.cpp asks the engine.
#pragma once

#include <cstdint>
#include <functional>

#include "render/placement.h"

namespace pgfx {

// ViewportToRoom: screen point (x, y) in, its room point out.
using ScreenToRoom = std::function<void(std::int32_t& x, std::int32_t& y)>;

// RoomToViewport: room point (x, y) in, its screen point out.
using RoomToScreen = std::function<void(std::int32_t& x, std::int32_t& y)>;

// Whether `roomToScreen` is the primary viewport's map, as RoomToViewport
// gives it (to a pixel, at two room points far apart, so the zoom too), but
// for the shake the batch's matrices carry.
bool IsPrimaryMap(const PixelMap& roomToScreen, const RoomToScreen& primary);

// The zoom of a room-to-screen map: screen pixels per room pixel.
double MapZoom(const PixelMap& roomToScreen);

// The camera's top-left corner in the room, to the nearest whole pixel (the
// engine keeps cameras on whole pixels), for a camera `cameraWidth` x
// `cameraHeight` shown by `roomToScreen` in a viewport whose top-left corner
// on the screen is (viewX, viewY): the room point under the viewport's
// centre less half the camera, which holds for a turned camera too.
void CameraOfViewport(const PixelMap& roomToScreen, double cameraWidth, double cameraHeight, double viewX,
                      double viewY, std::int32_t& cameraX, std::int32_t& cameraY);

// Whether the camera the batch's matrices give, (mapX, mapY), and the one
// ViewportToRoom gives at the viewport's corner, (engineX, engineY), are one
// camera: the same to a pixel but for the shake, which the matrices carry
// (the screen moved down, so the matrices' camera is higher by up to the
// largest shake over the zoom) and ViewportToRoom does not.
bool SameCameraButTheShake(std::int32_t mapX, std::int32_t mapY, std::int32_t engineX, std::int32_t engineY,
                           double zoom);

// Whether a camera of that size shown at that zoom covers a screen of
// screenWidth x screenHeight exactly (to half a pixel), as the primary
// viewport does by default: its viewport is then the whole screen, at (0, 0).
bool CoversScreen(const PixelMap& roomToScreen, double cameraWidth, double cameraHeight, double screenWidth,
                  double screenHeight);

// The camera of an unzoomed viewport at (viewX, viewY), w x h, on a screen
// of screenWidth x screenHeight: ViewportToRoom at its corners and centre,
// less their place in the viewport, and the answer most of them give (a
// viewport on top of part of this one answers for its own there). False
// when no two agree.
bool CameraOfRegion(std::int32_t viewX, std::int32_t viewY, std::int32_t width, std::int32_t height,
                    std::int32_t screenWidth, std::int32_t screenHeight, const ScreenToRoom& toRoom,
                    std::int32_t& cameraX, std::int32_t& cameraY);

// The top-left corner on the screen of the viewport that `roomToScreen`
// shows a camera of cameraWidth x cameraHeight through (so a viewport
// zoom times as large): a screen point lies in it, and it is on top there,
// where ViewportToRoom answers what the map gives (to a pixel). Tried first
// at the corner `hint` (the one found for this viewport before), then
// searched for over the screen. False when the viewport shows nowhere on the
// screen as itself, or its corner cannot be told (a viewport that spans the
// screen both ways but is larger than it).
bool FindViewport(const PixelMap& roomToScreen, double cameraWidth, double cameraHeight, std::int32_t screenWidth,
                  std::int32_t screenHeight, const ScreenToRoom& toRoom, const std::int32_t* hint,
                  std::int32_t& viewX, std::int32_t& viewY);

}  // namespace pgfx
