// How the AGS engine's Direct3D 9 renderer draws its own sprites: its vertex
// format, the unit quad every sprite is scaled from, and the transforms and
// viewports it sets. Both hosts that stand in for the engine, agsfx and the
// Windows replay host, draw the room's layers with these, so that the frames
// they compare come from the same numbers.
#pragma once

#include "device/frame_layout.h"
#include "pgfx_platform.h"

namespace pgfx::host {

// The engine's sprite vertex: position, normal, one pair of texture
// coordinates (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1).
struct EngineVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kEngineFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// The unit quad, drawn as a triangle strip: (0, 0) to (1, -1) in y-up units,
// its texture corners on the matching corners.
constexpr EngineVertex kEngineUnitQuad[4] = {
    {0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 1, 0}, {0, -1, 0, 0, 0, -1, 0, 1}, {1, -1, 0, 0, 0, -1, 1, 1}};

inline D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// The engine's orthographic projection of a width x height area centred on
// the origin, y up, every depth at 0.
inline D3DMATRIX Orthographic(double width, double height) {
    D3DMATRIX m{};
    m._11 = static_cast<float>(2.0 / width);
    m._22 = static_cast<float>(2.0 / height);
    m._44 = 1.0f;
    return m;
}

// a then b, for row vectors: what Direct3D 9 computes as a * b.
inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            m.m[i][j] = sum;
        }
    return m;
}

// Scale, then move: the engine's sprite transform without a turn.
inline D3DMATRIX ScaleThenMove(float sx, float sy, float x, float y) {
    D3DMATRIX m = Identity();
    m._11 = sx;
    m._22 = sy;
    m._41 = x;
    m._42 = y;
    return m;
}

inline D3DVIEWPORT9 Viewport(const layout::Rect& r) {
    D3DVIEWPORT9 v{};
    v.X = static_cast<DWORD>(r.x);
    v.Y = static_cast<DWORD>(r.y);
    v.Width = static_cast<DWORD>(r.width);
    v.Height = static_cast<DWORD>(r.height);
    v.MinZ = 0.0f;
    v.MaxZ = 1.0f;
    return v;
}

}  // namespace pgfx::host
