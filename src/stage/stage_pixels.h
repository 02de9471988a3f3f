// The pixel arithmetic of drawing into a hardware driver's stage screen.
//
// Under the engine's OpenGL and Direct3D drivers the virtual screen the
// plug-in draws into is a transparent bitmap that the engine draws over the
// room afterwards with straight alpha (SRCALPHA / INVSRCALPHA): a stage
// pixel (s, a) shows as s·a + B·(1 - a) over whatever B lies below. The
// plug-in cannot see B. So it draws everything twice, over black and over
// white, with exactly the Direct3D 9 blending it uses everywhere; for every
// pixel that gives the picture over black, P = R(0), and how much of the
// background still shows through on each channel, T = R(1) - R(0). The
// stage pixel then takes
//
//     a = max(1 - mid(T), max(P)),   s = P / a
//
// with mid the middle of the three channels' T (half-way between their
// smallest and largest). Where every channel lets the same amount through,
// the stage pixel gives exactly the Direct3D 9 picture over any background
// (up to the 8-bit rounding of s): alpha blending, fades, darkening by a
// grey. Darkening by a colour lets the channels through by different
// amounts: the middle one is the nearest single alpha (its error is at most
// half the spread of T, times B). Additive light lets everything through
// (T = 1 - P): a has to reach max(P) for s = P / a to stay within 0..1,
// which is right over black and too dark by B·a elsewhere.
#pragma once

#include <cstdint>

namespace pgfx {

// The straight-alpha stage pixel (A8R8G8B8) for the picture over black and
// over white (their alpha bytes are not read). Alpha 0 means nothing shows.
std::uint32_t StagePixel(std::uint32_t overBlack, std::uint32_t overWhite);

// `top` over `bottom`, both straight alpha, as the engine's own
// SRCALPHA / INVSRCALPHA composite would show them one over the other. A
// fully transparent top leaves bottom exactly as it was.
std::uint32_t StraightOver(std::uint32_t top, std::uint32_t bottom);

// For every pixel of the rectangle [x1, x2) x [y1, y2), the stage pixel of
// the two pictures (row pitches in words) over the pixel that `rows` holds
// (the engine's bitmap, one pointer per row); then sets the two pictures
// back to black and white there, ready for the next event.
void ComposeStageRect(std::uint32_t* overBlack, std::uint32_t* overWhite, int pitch, unsigned char** rows, int x1,
                      int y1, int x2, int y2);

}  // namespace pgfx
