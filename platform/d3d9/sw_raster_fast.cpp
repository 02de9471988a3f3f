// The fast rasteriser. Each edge's boundary is stepped from row to row with
// an exact integer quotient and remainder (one division per edge at setup),
// which gives the covered run of every row; runs are shaded by SpanShader.
// The two triangles of a quad are walked together, row by row, and when
// they interpolate the same planes (any quad of one colour or with affine
// texture coordinates: sprites, particles, fades) their two runs of a row
// are shaded as one. Same edge functions, same planes: exactly the
// reference rasteriser's pixels. The walk can be cut to any rectangle,
// which changes nothing inside it.
#include <algorithm>

#include "d3d9/sw_raster.h"
#include "d3d9/sw_raster_parts.h"
#include "d3d9/sw_setup.h"
#include "d3d9/sw_span.h"

namespace pgfx::sw {

namespace {

std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    return (n % d != 0 && (n < 0) != (d < 0)) ? q - 1 : q;
}

// One edge E = a*px + k(py), k(py) = b*py + c, followed down the rows.
// For a != 0 it keeps k = q*|a| + r with 0 <= r < |a|: a > 0 bounds the
// run on the left at px >= -q, a < 0 on the right at px <= q. For a == 0
// the whole row is in or out with the sign of k.
struct EdgeStepper {
    std::int64_t d, q, r, stepQ, stepR, k, b;
    int kind;  // 0 left bound, 1 right bound, 2 whole row

    void Start(const EdgeFunction& e, int y) {
        b = e.b;
        k = e.b * y + e.c;
        if (e.a == 0) {
            kind = 2;
            return;
        }
        kind = e.a > 0 ? 0 : 1;
        d = e.a > 0 ? e.a : -e.a;
        q = FloorDiv(k, d);
        r = k - q * d;
        stepQ = FloorDiv(b, d);
        stepR = b - stepQ * d;
    }
    void Step() {
        if (kind == 2) {
            k += b;
            return;
        }
        q += stepQ;
        r += stepR;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
};

struct TriangleWalker {
    const TriangleSetup* tri;
    EdgeStepper edges[kMaxEdges];
    int x0, x1, y0, y1;  // the bounding box inside the clip

    // False when the triangle has no pixel inside the clip.
    bool Start(const TriangleSetup& t, const PixelRect& clip) {
        tri = &t;
        x0 = std::max(t.xmin, clip.left);
        x1 = std::min(t.xmax, clip.right - 1);
        y0 = std::max(t.ymin, clip.top);
        y1 = std::min(t.ymax, clip.bottom - 1);
        if (x0 > x1 || y0 > y1) return false;
        for (int e = 0; e < t.edgeCount; ++e) edges[e].Start(t.edges[e], y0);
        return true;
    }
    bool Active(int y) const { return y >= y0 && y <= y1; }
    // The covered run of the current row, clipped to the bounding box.
    bool Run(int& runStart, int& runEnd) const {
        std::int64_t lo = x0, hi = x1;
        for (int e = 0; e < tri->edgeCount; ++e) {
            const EdgeStepper& s = edges[e];
            if (s.kind == 0) lo = std::max(lo, -s.q);
            else if (s.kind == 1) hi = std::min(hi, s.q);
            else if (s.k < 0) return false;
        }
        if (lo > hi) return false;
        runStart = static_cast<int>(lo);
        runEnd = static_cast<int>(hi);
        return true;
    }
    void Step() {
        for (int e = 0; e < tri->edgeCount; ++e) edges[e].Step();
    }
};

std::uint64_t WalkOne(SpanShader& shader, const TriangleSetup& tri, const PixelRect& clip) {
    TriangleWalker w;
    if (!w.Start(tri, clip)) return 0;
    std::uint64_t drawn = 0;
    for (int y = w.y0; y <= w.y1; ++y, w.Step()) {
        int x0, x1;
        if (w.Run(x0, x1)) drawn += shader.Shade(tri, y, x0, x1);
    }
    return drawn;
}

// Two triangles row by row. Within a row the first triangle's run is shaded
// before the second's, so overlapping pixels see them in draw order.
std::uint64_t WalkPair(SpanShader& shader, const TriangleSetup& first, const TriangleSetup& second,
                       const PixelRect& clip) {
    TriangleWalker w[2];
    const bool live[2] = {w[0].Start(first, clip), w[1].Start(second, clip)};
    if (!live[0]) return live[1] ? WalkOne(shader, second, clip) : 0;
    if (!live[1]) return WalkOne(shader, first, clip);
    bool merge = SamePlanes(first, second);
    std::uint64_t drawn = 0;
    for (int y = std::min(w[0].y0, w[1].y0); y <= std::max(w[0].y1, w[1].y1); ++y) {
        int x0[2], x1[2];
        bool has[2];
        for (int i = 0; i < 2; ++i) {
            has[i] = w[i].Active(y) && w[i].Run(x0[i], x1[i]);
            if (w[i].Active(y)) w[i].Step();
        }
        if (merge && has[0] && has[1] && (x1[0] + 1 == x0[1] || x1[1] + 1 == x0[0])) {
            drawn += shader.Shade(first, y, std::min(x0[0], x0[1]), std::max(x1[0], x1[1]));
            continue;
        }
        if (has[0]) drawn += shader.Shade(first, y, x0[0], x1[0]);
        if (has[1]) drawn += shader.Shade(second, y, x0[1], x1[1]);
    }
    return drawn;
}

}  // namespace

std::uint64_t WalkFast(SpanShader& shader, const TriangleSetup& first, const TriangleSetup* second,
                       const PixelRect& clip) {
    return second ? WalkPair(shader, first, *second, clip) : WalkOne(shader, first, clip);
}

void SetupTriangles(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices,
                    std::size_t triangleCount, TriangleSetup* out) {
    for (std::size_t i = 0; i < triangleCount; ++i) {
        const Vertex* v = vertices + 3 * i;
        if (!SetupTriangle(v[0], v[1], v[2], target, pipeline, out[i])) MarkEmpty(out[i]);
    }
}

std::uint64_t DrawTrianglesFast(const RenderTarget& target, const Pipeline& pipeline, const Vertex* vertices,
                                std::size_t triangleCount) {
    SpanShader shader(target, pipeline);
    std::uint64_t drawn = 0;
    std::size_t i = 0;
    for (; i + 2 <= triangleCount; i += 2) {
        const Vertex* v = vertices + 3 * i;
        TriangleSetup a, b;
        bool hasA = SetupTriangle(v[0], v[1], v[2], target, pipeline, a);
        bool hasB = SetupTriangle(v[3], v[4], v[5], target, pipeline, b);
        if (hasA && hasB) drawn += WalkPair(shader, a, b, ClipOf(target));
        else if (hasA) drawn += WalkOne(shader, a, ClipOf(target));
        else if (hasB) drawn += WalkOne(shader, b, ClipOf(target));
    }
    if (i < triangleCount) {
        TriangleSetup a;
        const Vertex* v = vertices + 3 * i;
        if (SetupTriangle(v[0], v[1], v[2], target, pipeline, a)) drawn += WalkOne(shader, a, ClipOf(target));
    }
    return drawn;
}

}  // namespace pgfx::sw
