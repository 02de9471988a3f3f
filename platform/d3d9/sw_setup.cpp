// Triangle setup: snapping, culling, guard-band clipping, edge functions
// with the top-left rule, the bounding box, and the attribute planes.
#include "d3d9/sw_setup.h"

#include <algorithm>
#include <cmath>

namespace pgfx::sw {

namespace {

constexpr double kSubpixelScale = 1 << kSubpixelBits;
constexpr double kAttributeScale = static_cast<double>(std::int64_t{1} << kAttributeBits);
// Limits that keep c0 + dx*px + dy*py inside 64 bits for any pixel of a
// target up to 16384 pixels wide: values up to 2^36 levels or texels,
// gradients up to 2^20 per pixel. Nothing drawn sensibly comes near them.
constexpr double kMaxValue = 0x1p60;
constexpr double kMaxGradient = 0x1p44;

struct Point {
    double x, y;
};

std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    return (n % d != 0 && (n < 0) != (d < 0)) ? q - 1 : q;
}
std::int64_t CeilDiv(std::int64_t n, std::int64_t d) { return -FloorDiv(-n, d); }

std::int64_t Snap(double v) { return std::llround(v * kSubpixelScale); }

std::int64_t ToFixed(double value, double limit) {
    double scaled = value * kAttributeScale;
    if (std::isnan(scaled)) return 0;
    return std::llround(std::clamp(scaled, -limit, limit));
}

// Clips a convex polygon to one side of an axis-parallel line in place:
// keeps points whose coordinate (x when onX, else y) times sign is at most
// limit.
int ClipSide(Point* pts, int n, bool onX, double sign, double limit) {
    Point out[kMaxEdges + 1];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Point& p = pts[i];
        const Point& q = pts[(i + 1) % n];
        double dp = (onX ? p.x : p.y) * sign - limit;
        double dq = (onX ? q.x : q.y) * sign - limit;
        if (dp <= 0) out[m++] = p;
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
            // The crossing lies exactly on the line; its other coordinate is
            // as exact as the endpoints' magnitude allows.
            double t = dp / (dp - dq);
            Point crossing{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
            (onX ? crossing.x : crossing.y) = limit * sign;
            out[m++] = crossing;
        }
    }
    std::copy(out, out + m, pts);
    return m;
}

// The attribute values of one vertex: A, R, G, B levels and s, t texels.
void VertexValues(const Vertex& v, double texW, double texH, double* values) {
    values[kPlaneA] = (v.diffuse >> 24) & 0xFF;
    values[kPlaneR] = (v.diffuse >> 16) & 0xFF;
    values[kPlaneG] = (v.diffuse >> 8) & 0xFF;
    values[kPlaneB] = v.diffuse & 0xFF;
    values[kPlaneS] = static_cast<double>(v.u) * texW;
    values[kPlaneT] = static_cast<double>(v.v) * texH;
}

void SetupPlanes(const Vertex& v0, const Vertex& v1, const Vertex& v2, const Pipeline& pipeline,
                 TriangleSetup& out) {
    double texW = pipeline.textured ? pipeline.texture.width : 0;
    double texH = pipeline.textured ? pipeline.texture.height : 0;
    double a0[kPlaneCount], a1[kPlaneCount], a2[kPlaneCount];
    VertexValues(v0, texW, texH, a0);
    VertexValues(v1, texW, texH, a1);
    VertexValues(v2, texW, texH, a2);

    double x0 = v0.x, y0 = v0.y;
    double ex1 = double(v1.x) - x0, ey1 = double(v1.y) - y0;
    double ex2 = double(v2.x) - x0, ey2 = double(v2.y) - y0;
    double det = ex1 * ey2 - ex2 * ey1;
    for (int i = 0; i < kPlaneCount; ++i) {
        double gx = 0, gy = 0;
        if (det != 0) {
            double d1 = a1[i] - a0[i], d2 = a2[i] - a0[i];
            gx = (d1 * ey2 - d2 * ey1) / det;
            gy = (d2 * ex1 - d1 * ex2) / det;
        }
        Plane& p = out.planes[i];
        p.dx = ToFixed(gx, kMaxGradient);
        p.dy = ToFixed(gy, kMaxGradient);
        p.c0 = ToFixed(a0[i] - gx * x0 - gy * y0, kMaxValue);
    }
    out.flatColour = true;
    for (int i = kPlaneA; i <= kPlaneB; ++i)
        if (out.planes[i].dx != 0 || out.planes[i].dy != 0) out.flatColour = false;

    out.filter = Filter::Point;
    if (pipeline.textured) {
        // Minified when a pixel step covers more than one texel.
        const Plane& s = out.planes[kPlaneS];
        const Plane& t = out.planes[kPlaneT];
        double sx = double(s.dx), tx = double(t.dx), sy = double(s.dy), ty = double(t.dy);
        double rho2 = std::max(sx * sx + tx * tx, sy * sy + ty * ty);
        out.filter = rho2 > kAttributeScale * kAttributeScale ? pipeline.minFilter : pipeline.magFilter;
    }
}

}  // namespace

bool SetupTriangle(const Vertex& v0, const Vertex& v1, const Vertex& v2, const RenderTarget& target,
                   const Pipeline& pipeline, TriangleSetup& out) {
    const Vertex* v[3] = {&v0, &v1, &v2};
    bool inGuardBand = true;
    for (const Vertex* p : v) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y)) return false;
        if (std::fabs(p->x) > kGuardBand || std::fabs(p->y) > kGuardBand) inGuardBand = false;
    }

    // The polygon in 1/256 pixels, and the sign of (x1-x0)(y2-y0) - (x2-x0)(y1-y0).
    std::int64_t px[kMaxEdges + 1], py[kMaxEdges + 1];
    int n = 0;
    int sign = 0;
    if (inGuardBand) {
        for (const Vertex* p : v) {
            px[n] = Snap(p->x);
            py[n] = Snap(p->y);
            ++n;
        }
        std::int64_t area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        sign = area > 0 ? 1 : area < 0 ? -1 : 0;
    } else {
        double area = (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
        sign = area > 0 ? 1 : area < 0 ? -1 : 0;
        Point pts[kMaxEdges + 1] = {{v0.x, v0.y}, {v1.x, v1.y}, {v2.x, v2.y}};
        int m = 3;
        m = ClipSide(pts, m, true, 1, kGuardBand);
        m = ClipSide(pts, m, true, -1, kGuardBand);
        m = ClipSide(pts, m, false, 1, kGuardBand);
        m = ClipSide(pts, m, false, -1, kGuardBand);
        for (int i = 0; i < m; ++i) {
            // Rounding at huge magnitudes can leave a crossing just outside.
            std::int64_t x = Snap(std::clamp(pts[i].x, -kGuardBand, kGuardBand));
            std::int64_t y = Snap(std::clamp(pts[i].y, -kGuardBand, kGuardBand));
            if (n > 0 && x == px[n - 1] && y == py[n - 1]) continue;
            px[n] = x;
            py[n] = y;
            ++n;
        }
        if (n > 1 && px[0] == px[n - 1] && py[0] == py[n - 1]) --n;
    }
    if (sign == 0 || n < 3) return false;
    if (pipeline.cullMode == D3DCULL_CCW && sign < 0) return false;
    if (pipeline.cullMode == D3DCULL_CW && sign > 0) return false;
    if (sign < 0) {
        std::reverse(px, px + n);
        std::reverse(py, py + n);
    }

    // Edges with the interior where E > 0; ties go to top and left edges.
    out.edgeCount = 0;
    std::int64_t minX = px[0], maxX = px[0], minY = py[0], maxY = py[0];
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        std::int64_t A = py[i] - py[j];
        std::int64_t B = px[j] - px[i];
        minX = std::min(minX, px[i]);
        maxX = std::max(maxX, px[i]);
        minY = std::min(minY, py[i]);
        maxY = std::max(maxY, py[i]);
        if (A == 0 && B == 0) continue;
        bool topLeft = A > 0 || (A == 0 && B > 0);
        out.edges[out.edgeCount++] = {A * (1 << kSubpixelBits), B * (1 << kSubpixelBits),
                                      -A * px[i] - B * py[i] - (topLeft ? 0 : 1)};
    }

    constexpr std::int64_t kPixel = 1 << kSubpixelBits;
    const std::int64_t left = std::max(0, target.clipLeft), top = std::max(0, target.clipTop);
    const std::int64_t right = std::min(target.width, target.clipRight) - 1;
    const std::int64_t bottom = std::min(target.height, target.clipBottom) - 1;
    out.xmin = static_cast<int>(std::max<std::int64_t>(CeilDiv(minX, kPixel), left));
    out.xmax = static_cast<int>(std::min<std::int64_t>(FloorDiv(maxX, kPixel), right));
    out.ymin = static_cast<int>(std::max<std::int64_t>(CeilDiv(minY, kPixel), top));
    out.ymax = static_cast<int>(std::min<std::int64_t>(FloorDiv(maxY, kPixel), bottom));
    if (out.xmin > out.xmax || out.ymin > out.ymax) return false;

    SetupPlanes(v0, v1, v2, pipeline, out);
    return true;
}

}  // namespace pgfx::sw
