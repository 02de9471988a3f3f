// The sine and cosine of a quad's turn: the doubles nearest the true values,
// rounded to single precision. Mostly from a table of 64 steps of pi/32 and
// short Taylor series, with a check that the result is far enough from a
// rounding boundary that the true value must round the same way; where it is
// not, and for angles beyond the table's reduction, the exact evaluation of
// support/exact_sine_cosine.h decides. No C library function takes part in
// a result, so the Windows build turns quads by the same bits as Linux.
#include "render/quad_turn.h"

#include <cmath>

#include "support/exact_sine_cosine.h"

namespace pgfx {
namespace {

// Pi/32 in three parts (33, 33 and 53 bits), so that k x the first two is
// exact for |k| < 2^20 and the reduced angle keeps its relative precision
// even next to a multiple of pi/2 (the 90-degree case).
constexpr double kPiOver32Head = 0x1.921fb544p-4;
constexpr double kPiOver32Middle = 0x1.0b4611a6p-38;
constexpr double kPiOver32Tail = 0x1.3198a2e037073p-73;
constexpr double kThirtyTwoOverPi = 0x1.45f306dc9c883p+3;

struct SinCos {
    double s;
    double c;
};

// sin and cos of k pi/32, exact at the multiples of pi/2 so that results
// near 0 come from the small polynomial alone, without cancellation. The
// library's values serve: the rounding check's bound is far wider than any
// library's error in them.
struct SinCosTable {
    SinCos entry[64];
    SinCosTable() {
        for (int k = 0; k < 64; ++k) {
            const double a = k * (3.141592653589793 / 32);
            entry[k] = {std::sin(a), std::cos(a)};
        }
        for (int q = 0; q < 4; ++q) {
            const double exact[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
            entry[16 * q] = {exact[q][0], exact[q][1]};
        }
    }
};
const SinCosTable kSinCosTable;

// True when every double within the evaluation's error bound of `value`
// (far wider than the error of this evaluation and of the C library's)
// rounds to the same float as `value`.
bool RoundsSafely(double value) {
    const double bound = std::fabs(value) * 0x1p-40;
    return static_cast<float>(value - bound) == static_cast<float>(value + bound);
}

}  // namespace

// x = k pi/32 + r with |r| <= pi/64; sin and cos of r from their Taylor
// series to r^7 and r^6 (relative truncation error below 2^-49), combined
// with the table.
void TurnSinCos(float theta, float& s, float& c) {
    const double x = theta;
    const double magnitude = std::fabs(x);
    if (magnitude < 1.0e5 && magnitude > 0x1p-30) {
        // Adding and taking away 1.5 x 2^52 rounds to the nearest integer,
        // without the library call that nearbyint is on SSE2.
        const double k = (x * kThirtyTwoOverPi + 0x1.8p52) - 0x1.8p52;
        const double r = ((x - k * kPiOver32Head) - k * kPiOver32Middle) - k * kPiOver32Tail;
        const double r2 = r * r;
        const double sinR = r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040)));
        const double cosR = 1.0 + r2 * (-1.0 / 2 + r2 * (1.0 / 24 + r2 * (-1.0 / 720)));
        const SinCos& a = kSinCosTable.entry[static_cast<long>(k) & 63];
        const double sinX = a.s * cosR + a.c * sinR;
        const double cosX = a.c * cosR - a.s * sinR;
        if (RoundsSafely(sinX) && RoundsSafely(cosX)) {
            s = static_cast<float>(sinX);
            c = static_cast<float>(cosX);
            return;
        }
    }
    double sine = 0.0, cosine = 0.0;
    ExactSineCosine(theta, sine, cosine);
    s = static_cast<float>(sine);
    c = static_cast<float>(cosine);
}

}  // namespace pgfx
