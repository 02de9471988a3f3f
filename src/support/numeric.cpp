// Counts, interpolation and Liang-Barsky clipping for the particle emitters. Values
// that are stored (quotients, results) are single precision.
#include "support/numeric.h"

namespace pgfx {

std::uint32_t TruncatedCount(float value) {
    if (!(value >= 0.0f)) return 0;
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

float Lerp(float a, float b, float t) {
    if (t > 0.0f && t < 1.0f) return a - (a - b) * t;
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    // Outside the range, and NaN, give 0 rather than the nearer end.
    return 0.0f;
}

bool ClipTest(float p, float q, float& t0, float& t1) {
    if (p < 0.0f) {
        const float r = q / p;
        if (r > t1) return false;
        if (r > t0) t0 = r;
        return true;
    }
    if (p > 0.0f) {
        const float r = q / p;
        if (r < t0) return false;
        if (r < t1) t1 = r;
        return true;
    }
    // Parallel to this edge (or p is NaN): inside when q is not negative.
    return !(q < 0.0f);
}

bool ClipSegment(Point2& p0, Point2& p1, Point2 min, Point2 max) {
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float dx = p1.x - p0.x;
    const float dy = p1.y - p0.y;
    if (!ClipTest(-dx, p0.x - min.x, t0, t1)) return false;
    if (!ClipTest(dx, max.x - p0.x, t0, t1)) return false;
    if (!ClipTest(-dy, p0.y - min.y, t0, t1)) return false;
    if (!ClipTest(dy, max.y - p0.y, t0, t1)) return false;
    // The far end first: it is measured from the unclipped p0.
    if (t1 < 1.0f) p1 = {p0.x + t1 * dx, p0.y + t1 * dy};
    if (t0 > 0.0f) p0 = {p0.x + t0 * dx, p0.y + t0 * dy};
    return true;
}

bool BoxesOverlap(Point2 aMin, Point2 aMax, Point2 bMin, Point2 bMax) {
    return !(bMin.x > aMax.x || bMin.y > aMax.y || aMin.x > bMax.x || aMin.y > bMax.y);
}

}  // namespace pgfx
