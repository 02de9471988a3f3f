// Angle and count conversions, and the interpolation and clipping helpers
// of the particle emitters.
#pragma once

#include <cstdint>

namespace pgfx {

// Degrees per radian as the design fixes it; not a more precise 180/pi.
constexpr double kDegreesPerRadian = 57.29577951;

// An angle in degrees (or a speed in degrees per second) in radians: the
// quotient formed in double precision and rounded once to single.
inline float RadiansFromDegrees(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) / kDegreesPerRadian);
}

// A float truncated to a whole, unsigned count: a negative (or undefined)
// value counts nothing; one past the 32-bit range saturates.
std::uint32_t TruncatedCount(float value);

struct Point2 {
    float x;
    float y;
};

// a - (a - b) * t for 0 < t < 1; a at t = 0; b at t = 1; 0 otherwise (NaN too).
float Lerp(float a, float b, float t);

// One edge of Liang-Barsky clipping; t0 enters, t1 leaves.
bool ClipTest(float p, float q, float& t0, float& t1);

// Clips the segment p0-p1 to the rectangle min-max, edges included. False,
// and the points unchanged, when no part of it lies in the rectangle.
bool ClipSegment(Point2& p0, Point2& p1, Point2 min, Point2 max);

// True when the boxes overlap; sharing an edge or a corner counts.
bool BoxesOverlap(Point2 aMin, Point2 aMax, Point2 bMin, Point2 bMax);

}  // namespace pgfx
