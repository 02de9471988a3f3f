// The sine and cosine of a quad's turn.
#pragma once

namespace pgfx {

// Exactly (float)sin((double)theta) and (float)cos((double)theta), for any
// theta in radians, found faster than the C library where that gives the
// same floats.
void TurnSinCos(float theta, float& s, float& c);

}  // namespace pgfx
