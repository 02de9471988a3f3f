/*
 * Checks small geometry helpers: interpolation, parametric clipping of a segment against a
 * rectangle, and box overlap. ClipTest handles one edge by narrowing a parameter range, and
 * ClipSegment gives the visible part of a whole segment. Boundaries count as inside throughout.
 * The inputs are chosen so that the results are exact in binary, which is why floats are compared
 * with EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <limits>

#include "support/numeric.h"

namespace {

using pgfx::Point2;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Lerp, InterpolatesInsideAndGivesZeroOutside) {
    struct Case {
        float t;
        float expected;
    };
    // Both ends of the range are accepted: 0.25 gives 10 + 0.25 * 10 = 12.5. Outside it the result
    // is zero, not the nearer end point, and NaN counts as outside.
    const Case cases[] = {
        {0.25f, 12.5f}, {0.0f, 10.0f}, {1.0f, 20.0f}, {0.5f, 15.0f},
        {1.5f, 0.0f},   {-0.5f, 0.0f}, {kNaN, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(pgfx::Lerp(10.0f, 20.0f, c.t), c.expected) << "t = " << c.t;
}

// A zero first argument means the segment runs parallel to the edge, so no crossing exists and
// only the sign of the second decides. The range stays as it was in either case.
TEST(ClipTest, ParallelEdgeAcceptsUnlessOutside) {
    float t0 = 0.25f;
    float t1 = 0.75f;
    EXPECT_TRUE(pgfx::ClipTest(0.0f, 0.0f, t0, t1));
    EXPECT_TRUE(pgfx::ClipTest(kNaN, 1.0f, t0, t1));
    EXPECT_FALSE(pgfx::ClipTest(0.0f, -1.0f, t0, t1));
    EXPECT_EQ(t0, 0.25f);
    EXPECT_EQ(t1, 0.75f);
}

TEST(ClipTest, NarrowsTheEnteringAndLeavingParameters) {
    float t0 = 0.0f;
    float t1 = 1.0f;
    // The crossing is the second argument over the first: -1 / -4 = 0.25. A negative first
    // argument raises t0, a positive one lowers t1.
    EXPECT_TRUE(pgfx::ClipTest(-4.0f, -1.0f, t0, t1));  // enters at 0.25
    EXPECT_EQ(t0, 0.25f);
    EXPECT_TRUE(pgfx::ClipTest(4.0f, 3.0f, t0, t1));  // leaves at 0.75
    EXPECT_EQ(t1, 0.75f);
    // -3.5 / -4 = 0.875 lies beyond t1 = 0.75, and 0.5 / 4 = 0.125 lies before t0 = 0.25. A
    // rejected call must leave both parameters unchanged.
    EXPECT_FALSE(pgfx::ClipTest(-4.0f, -3.5f, t0, t1));  // would enter after leaving
    EXPECT_FALSE(pgfx::ClipTest(4.0f, 0.5f, t0, t1));    // would leave before entering
    EXPECT_EQ(t0, 0.25f);
    EXPECT_EQ(t1, 0.75f);
}

struct SegmentCase {
    const char* what;
    Point2 p0, p1;
    bool accepted;
    Point2 q0, q1;  // the clipped segment (the input when rejected)
};

TEST(ClipSegment, ClipsToTheRectangleEdgesIncluded) {
    const Point2 min{0.0f, 0.0f};
    const Point2 max{128.0f, 128.0f};
    // The first case spans 256 units in x, so it enters at 64 / 256 = 0.25 and leaves at 192 / 256
    // = 0.75. The corner case enters and leaves at 0.5, which gives an accepted segment of zero
    // length.
    const SegmentCase cases[] = {
        {"crossing both sides", {-64, 50}, {192, 50}, true, {0, 50}, {128, 50}},
        {"crossing backwards", {192, 50}, {-64, 50}, true, {128, 50}, {0, 50}},
        {"inside", {10, 10}, {20, 30}, true, {10, 10}, {20, 30}},
        {"diagonal through both corners", {-64, -64}, {192, 192}, true, {0, 0}, {128, 128}},
        {"on the top edge", {-64, 0}, {192, 0}, true, {0, 0}, {128, 0}},
        {"a unit above the top edge", {-64, -1}, {192, -1}, false, {-64, -1}, {192, -1}},
        {"touching a corner", {-10, 10}, {10, -10}, true, {0, 0}, {0, 0}},
        {"point inside", {64, 64}, {64, 64}, true, {64, 64}, {64, 64}},
        {"point on the right edge", {128, 64}, {128, 64}, true, {128, 64}, {128, 64}},
        {"point outside", {129, 64}, {129, 64}, false, {129, 64}, {129, 64}},
        {"entirely left", {-20, 10}, {-5, 100}, false, {-20, 10}, {-5, 100}},
    };
    for (const SegmentCase& c : cases) {
        Point2 p0 = c.p0;
        Point2 p1 = c.p1;
        EXPECT_EQ(pgfx::ClipSegment(p0, p1, min, max), c.accepted) << c.what;
        EXPECT_EQ(p0.x, c.q0.x) << c.what;
        EXPECT_EQ(p0.y, c.q0.y) << c.what;
        EXPECT_EQ(p1.x, c.q1.x) << c.what;
        EXPECT_EQ(p1.y, c.q1.y) << c.what;
    }
}

TEST(BoxesOverlap, SharedEdgesAndCornersOverlap) {
    struct Case {
        Point2 bMin, bMax;
        bool overlap;
    };
    const Point2 aMin{0, 0};
    const Point2 aMax{10, 10};
    const Case cases[] = {
        {{10, 10}, {20, 20}, true},      // corner
        {{10, 0}, {20, 10}, true},       // edge
        {{10.5f, 0}, {20, 10}, false},   // right of A
        {{0, 10.5f}, {10, 20}, false},   // below A
        {{-20, 0}, {-0.5f, 10}, false},  // left of A
        {{0, -20}, {10, -0.5f}, false},  // above A
        {{2, 2}, {3, 3}, true},          // inside
        {{-5, -5}, {15, 15}, true},      // around
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pgfx::BoxesOverlap(aMin, aMax, c.bMin, c.bMax), c.overlap) << c.bMin.x << "," << c.bMin.y;
        // Overlap must not depend on which box is passed first.
        EXPECT_EQ(pgfx::BoxesOverlap(c.bMin, c.bMax, aMin, aMax), c.overlap) << "swapped";
    }
}

}  // namespace
