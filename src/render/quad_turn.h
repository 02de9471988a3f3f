// The sine and cosine of a quad's turn.
#pragma once

namespace pgfx {

// The double nearest sin(theta), and cos(theta), rounded to single
// precision, for any theta in radians (which is (float)sin((double)theta)
// wherever the C library's sine is correctly rounded); NaN for infinities
// and NaN. The same bits on every platform.
void TurnSinCos(float theta, float& s, float& c);

}  // namespace pgfx
