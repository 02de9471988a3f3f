// Sines and cosines of any float angle without the C library, the same bits
// on every platform.
//
// The C libraries of Linux and of the Windows build give different sines of
// large angles (and, rarely, of ordinary ones), so a turned sprite or
// particle could land on other pixels in a game than in the preview. These
// reduce the angle by pi/2 exactly, whatever its size (the float times 2/pi
// to 192 bits, from a table of 2/pi's bits), and sum the series in
// double-double arithmetic, about 100 bits, so the result is the double
// nearest the true value except where the true value lies within 2^-100 of
// the midpoint of two doubles. Only IEEE double additions and
// multiplications are used, which SSE2 rounds the same way everywhere; the
// Windows build keeps to SSE2 for this reason.
#pragma once

namespace pgfx {

// The doubles nearest sin(angle) and cos(angle), angle in radians. NaN for
// infinities and NaN (a NaN angle's own NaN, quieted).
void ExactSineCosine(float angle, double& sine, double& cosine);

}  // namespace pgfx
