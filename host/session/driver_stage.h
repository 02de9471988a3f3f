// The engine's graphics drivers as a host plays them. Under Direct3D 9 the
// plug-in gets the device with the pre-screen draw; under the others it gets
// 0 as every event's data and draws into the engine's virtual screen, which
// each driver makes and uses in its own way:
//
//   ogl       a transparent bitmap (0x00FF00FF everywhere) at every drawing
//             event, drawn over what the engine drew so far with straight
//             alpha (SRCALPHA / INVSRCALPHA), scaled onto the game's picture
//             as the engine scales it, and only if the plug-in asked for it.
//   software  the picture itself: the engine draws its frame into a bitmap
//             of the native size in memory (background copied, objects and
//             GUIs alpha-blended), the plug-in draws straight into it, and
//             only the finished picture goes onto the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/room_views.h"
#include "engine/stage_screen.h"
#include "image/image.h"

namespace pgfx::host {

enum class Driver { Direct3D9, OpenGL, Software };

// "d3d9", "ogl", "software": the names of --driver.
const char* DriverName(Driver driver);
bool ParseDriver(std::string_view text, Driver& driver);
// What the engine's GetGraphicsDriverID answers under it: "D3D9", "OGL", "Software".
const char* DriverIdOf(Driver driver);

// How OpenGL's stage screens are composited (agsfx --gl): through a real
// GL where the machine has one and else through the session's device
// (Auto), through a GL or not at all (Gl), or always through the device.
enum class GlUse { Auto, Gl, Device };
// "auto", "on", "off": the values of --gl.
bool ParseGlUse(std::string_view text, GlUse& use);

// The colour of a hardware driver's stage screen before each event:
// transparent magenta, the engine's mask colour.
constexpr std::uint32_t kTransparentStage = 0x00FF00FFu;

// An image of the engine's layers into a software picture with its top-left
// corner at (x, y), clipped: copied as it is (the room background), or
// blended with its alpha as the engine's renderers blend sprites (colour x
// alpha + below x (255 - alpha), each product rounded; alpha 0 leaves the
// picture alone, and the picture stays opaque).
void CopyImage(StageScreen& picture, const image::Image& image, int x, int y);
void BlendImage(StageScreen& picture, const image::Image& image, int x, int y);

// A camera's bitmap (its rectangle in the room `cameraRect`, one pixel a
// room pixel) onto `screen` where the room viewport shows it: every pixel of
// `clip` (native screen pixels) on the screen whose centre `roomToScreen`
// takes back into the camera gets the camera's pixel there, copied as it
// is (the nearest, as the engine stretches and turns a camera's picture).
// The rest of the screen stays as it was.
void PlaceCamera(const StageScreen& camera, const layout::Rect& cameraRect, const NativeMap& roomToScreen,
                 const layout::Rect& clip, StageScreen& screen);

}  // namespace pgfx::host
