// The generations of the AGS engine's Direct3D 9 renderer, as the hosts
// stand in for them: what each binds while the plug-in draws, what it
// clears that target to, how it stretches the target onto the window,
// where it clips, how many pre-screen draws a frame has, what data its
// events carry and which plug-in interface it offers. Portable: agsfx, its
// Windows build and the Windows replay draw every generation from these.
//
//   3.3  the back buffer, viewport over all of it; no stretch; interface 23
//   3.4  a native-size X8R8G8B8 surface, no scissor, StretchRect onto the
//        back buffer (alpha ignored); interface 24
//   3.6  (3.5 too) a native-size X8R8G8B8 texture, scissor on each batch's
//        viewport, one pre-screen draw per room viewport, drawn onto the back
//        buffer as a quad that reads alpha 1 everywhere; interface 26, with
//        GetRenderStageDesc
//   4.0  a native-size A8R8G8B8 texture cleared to 0,0,0,0, separate alpha
//        blending on while drawing, the stretch a premultiplied quad with
//        the alpha test on (pixels of alpha 0 vanish); camera rotation;
//        no GetViewportX/GetViewportY; the event data pointer-wide
//
// Every engine before 4.0's pointer-wide plug-in interface passes the event
// data as a 32-bit int: a 64-bit build of one hands the plug-in only the low
// half of its device.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "device/frame_layout.h"

namespace pgfx::host {

enum class Generation { V33, V34, V36, V40 };

// How the native target reaches the back buffer.
enum class Stretch {
    None,               // there is no native target
    Rect,               // StretchRect: the colours copied, alpha ignored
    OpaqueQuad,         // a textured quad; the X8R8G8B8 texture reads alpha 1
    PremultipliedQuad,  // a premultiplied quad with the alpha test on
};

struct GenerationTraits {
    Generation generation;
    const char* name;             // "3.3", "3.4", "3.6", "4.0"
    int interfaceVersion;         // IAGSEngine::version
    bool viewportFunctions;       // GetViewportX/GetViewportY are registered
    layout::RenderMode defaultMode;
    bool nativeTargetAlpha;       // the native target is A8R8G8B8 (else X8R8G8B8)
    std::uint32_t nativeClear;    // the native target's clear colour
    Stretch stretch;
    bool scissorPerBatch;         // each batch clips to its viewport
    bool roomViewports;           // several room viewports, a pre-screen draw each
    bool cameraRotation;
    bool separateAlpha;           // SEPARATEALPHABLENDENABLE on while the plug-in draws
    bool pointerWideData;         // the event data is pointer-wide
};

// The generation most game makers run.
constexpr Generation kDefaultGeneration = Generation::V36;

const GenerationTraits& Traits(Generation generation);
// "3.3", "3.4", "3.6", "4.0" (and "3.5", read as 3.6).
bool ParseGeneration(std::string_view text, Generation& generation);
// The names, "3.3|3.4|3.6|4.0", for messages.
std::string GenerationNames();

// Whether this host hands the plug-in only the low 32 bits of its device:
// a 64-bit Windows host standing in for a generation whose plug-in interface
// is 32 bits wide. Elsewhere the hosts stand in for the 32-bit Windows
// engine, whose ints hold a pointer.
bool TruncatesEventData(Generation generation);
// The device as such an engine hands it over: a 32-bit int in a pointer-wide
// slot, whose upper half the engine never sets. That half is filled with a
// pattern here (as the replay fills script arguments), so that a plug-in
// that reads more than the low 32 bits gets a value that is no address.
std::intptr_t TruncatedEventData(const void* device);

// The texture filter a game's player picked for the stretch onto the
// window, which the engine also uses for sprites at screen resolution.
enum class StretchFilter { Nearest, Linear };
bool ParseStretchFilter(std::string_view text, StretchFilter& filter);
const char* StretchFilterName(StretchFilter filter);

}  // namespace pgfx::host
