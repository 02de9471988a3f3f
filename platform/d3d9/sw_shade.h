// The pixel arithmetic: texture sampling, the stage 0 operations, the alpha
// test and blending, on 8-bit channels. Both rasterisers use these
// definitions (the fast one in specialised loops that compute the same
// numbers), so they agree to the bit.
//
//   product      Mul255(a, b) = a*b/255 rounded to nearest (exact)
//   MODULATE     Mul255(arg1, arg2); MODULATE2X rounds 2*arg1*arg2/255 and
//                saturates at 255 (Mul255Twice); 4X quadruples Mul255 and
//                saturates; ADD saturates at 255
//   POINT        texel floor(s), floor(t) (s, t in texels)
//   LINEAR       texels around (s - 0.5, t - 0.5) with 8-bit weights fx, fy:
//                row = (left*(256-fx) + right*fx + 128) >> 8 for the upper
//                and lower row, then (upper*(256-fy) + lower*fy + 128) >> 8
//   blending     Mul255(src, srcFactor) + Mul255(dst, dstFactor) per
//                channel, alpha included, saturated (ADD); factors in 0..255
//
// For example 0x80000000 over white with SRCALPHA / INVSRCALPHA gives
// colour 0 + Mul255(255, 127) = 127 and alpha Mul255(128, 128) +
// Mul255(255, 127) = 64 + 127 = 191: 0xBF7F7F7F.
#pragma once

#include <algorithm>
#include <cstdint>

#include "d3d9/sw_raster.h"
#include "d3d9/sw_setup.h"

namespace pgfx::sw {

inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// MODULATE2X: 2*a*b/255 rounded to nearest, then saturated. Direct3D 9
// rounds the doubled product, not twice the rounded one (measured on Wine:
// vertex alpha 77 with texel alpha 9 gives 5, not 6).
inline std::uint32_t Mul255Twice(std::uint32_t a, std::uint32_t b) {
    return std::min<std::uint32_t>((4 * a * b + 255) / 510, 255);
}

inline std::uint32_t Pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The texel index along one axis for index i (any integer).
inline int AddressTexel(std::int64_t i, int size, Address mode) {
    if (mode == Address::Clamp) return i < 0 ? 0 : i >= size ? size - 1 : static_cast<int>(i);
    std::int64_t m = i % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

inline std::uint32_t Texel(const TextureView& tex, int x, int y) {
    return tex.texels[static_cast<std::size_t>(y) * tex.pitch + x] | tex.alphaOr;
}

inline std::uint32_t SamplePoint(const TextureView& tex, Address au, Address av, std::int64_t s, std::int64_t t) {
    return Texel(tex, AddressTexel(s >> kAttributeBits, tex.width, au),
                 AddressTexel(t >> kAttributeBits, tex.height, av));
}

// One channel of a bilinear sample; weights are 0..255 toward the second texel.
inline std::uint32_t Bilerp(std::uint32_t t00, std::uint32_t t10, std::uint32_t t01, std::uint32_t t11,
                            std::uint32_t fx, std::uint32_t fy) {
    std::uint32_t upper = (t00 * (256 - fx) + t10 * fx + 128) >> 8;
    std::uint32_t lower = (t01 * (256 - fx) + t11 * fx + 128) >> 8;
    return (upper * (256 - fy) + lower * fy + 128) >> 8;
}

constexpr std::int64_t kHalfTexel = std::int64_t{1} << (kAttributeBits - 1);

inline std::uint32_t SampleLinear(const TextureView& tex, Address au, Address av, std::int64_t s, std::int64_t t) {
    s -= kHalfTexel;
    t -= kHalfTexel;
    std::int64_t ix = s >> kAttributeBits, iy = t >> kAttributeBits;
    std::uint32_t fx = static_cast<std::uint32_t>(s >> (kAttributeBits - 8)) & 0xFF;
    std::uint32_t fy = static_cast<std::uint32_t>(t >> (kAttributeBits - 8)) & 0xFF;
    int x0 = AddressTexel(ix, tex.width, au), x1 = AddressTexel(ix + 1, tex.width, au);
    int y0 = AddressTexel(iy, tex.height, av), y1 = AddressTexel(iy + 1, tex.height, av);
    std::uint32_t t00 = Texel(tex, x0, y0), t10 = Texel(tex, x1, y0);
    std::uint32_t t01 = Texel(tex, x0, y1), t11 = Texel(tex, x1, y1);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= Bilerp((t00 >> shift) & 0xFF, (t10 >> shift) & 0xFF, (t01 >> shift) & 0xFF, (t11 >> shift) & 0xFF,
                      fx, fy)
               << shift;
    return out;
}

inline std::uint32_t Sample(const Pipeline& p, Filter filter, std::int64_t s, std::int64_t t) {
    return filter == Filter::Linear ? SampleLinear(p.texture, p.addressU, p.addressV, s, t)
                                    : SamplePoint(p.texture, p.addressU, p.addressV, s, t);
}

inline std::uint32_t StageChannel(StageOp op, std::uint32_t x, std::uint32_t y) {
    switch (op) {
        case StageOp::SelectArg1: return x;
        case StageOp::SelectArg2: return y;
        case StageOp::Modulate: return Mul255(x, y);
        case StageOp::Modulate2X: return Mul255Twice(x, y);
        case StageOp::Modulate4X: return std::min<std::uint32_t>(Mul255(x, y) * 4, 255);
        case StageOp::Add: return std::min<std::uint32_t>(x + y, 255);
    }
    return x;
}

inline std::uint32_t ArgumentValue(const Pipeline& p, StageArg arg, std::uint32_t diffuse, std::uint32_t texel) {
    return arg == StageArg::Texture ? texel : arg == StageArg::Factor ? p.factor : diffuse;
}

// Stage 0: the colour and alpha operations on their arguments.
inline std::uint32_t CombineStage(const Pipeline& p, std::uint32_t diffuse, std::uint32_t texel) {
    std::uint32_t c1 = ArgumentValue(p, p.colorArg1, diffuse, texel);
    std::uint32_t c2 = ArgumentValue(p, p.colorArg2, diffuse, texel);
    std::uint32_t a1 = ArgumentValue(p, p.alphaArg1, diffuse, texel) >> 24;
    std::uint32_t a2 = ArgumentValue(p, p.alphaArg2, diffuse, texel) >> 24;
    return Pack(StageChannel(p.alphaOp, a1, a2), StageChannel(p.colorOp, (c1 >> 16) & 0xFF, (c2 >> 16) & 0xFF),
                StageChannel(p.colorOp, (c1 >> 8) & 0xFF, (c2 >> 8) & 0xFF),
                StageChannel(p.colorOp, c1 & 0xFF, c2 & 0xFF));
}

inline bool AlphaPasses(std::uint8_t func, std::uint32_t alpha, std::uint32_t ref) {
    switch (func) {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return alpha < ref;
        case D3DCMP_EQUAL: return alpha == ref;
        case D3DCMP_LESSEQUAL: return alpha <= ref;
        case D3DCMP_GREATER: return alpha > ref;
        case D3DCMP_NOTEQUAL: return alpha != ref;
        case D3DCMP_GREATEREQUAL: return alpha >= ref;
        default: return true;
    }
}

// A blend factor for one channel: c is the channel's own source and
// destination value, a the alphas; alphaChannel says which channel this is.
inline std::uint32_t BlendFactor(std::uint8_t factor, std::uint32_t sc, std::uint32_t sa, std::uint32_t dc,
                                 std::uint32_t da, bool alphaChannel) {
    switch (factor) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 255;
        case D3DBLEND_SRCCOLOR: return sc;
        case D3DBLEND_INVSRCCOLOR: return 255 - sc;
        case D3DBLEND_SRCALPHA: return sa;
        case D3DBLEND_INVSRCALPHA: return 255 - sa;
        case D3DBLEND_DESTALPHA: return da;
        case D3DBLEND_INVDESTALPHA: return 255 - da;
        case D3DBLEND_DESTCOLOR: return dc;
        case D3DBLEND_INVDESTCOLOR: return 255 - dc;
        case D3DBLEND_SRCALPHASAT: return alphaChannel ? 255 : std::min(sa, 255 - da);
        default: return 255;
    }
}

inline std::uint32_t BlendChannel(std::uint8_t srcBlend, std::uint8_t dstBlend, std::uint8_t blendOp, std::uint32_t s,
                                  std::uint32_t sa, std::uint32_t d, std::uint32_t da, bool alphaChannel) {
    std::uint32_t x = Mul255(s, BlendFactor(srcBlend, s, sa, d, da, alphaChannel));
    std::uint32_t y = Mul255(d, BlendFactor(dstBlend, s, sa, d, da, alphaChannel));
    switch (blendOp) {
        case 2: return x > y ? x - y : 0;           // SUBTRACT
        case 3: return y > x ? y - x : 0;           // REVSUBTRACT
        case 4: return std::min(s, d);              // MIN
        case 5: return std::max(s, d);              // MAX
        default: return std::min<std::uint32_t>(x + y, 255);  // ADD
    }
}

// The value stored for a source colour over the destination. An X8R8G8B8
// target keeps alpha 255 (and its destination alpha reads as 255). With
// separate alpha blending the alpha channel has factors and an operation of
// its own.
inline std::uint32_t BlendPixel(const Pipeline& p, std::uint32_t src, std::uint32_t dst, bool hasAlpha) {
    if (!p.blend) return hasAlpha ? src : (src | 0xFF000000u);
    std::uint32_t sa = src >> 24, da = hasAlpha ? dst >> 24 : 255;
    std::uint32_t a = 255;
    if (hasAlpha && p.separateAlpha) a = BlendChannel(p.srcBlendAlpha, p.dstBlendAlpha, p.blendOpAlpha, sa, sa, da, da, true);
    else if (hasAlpha) a = BlendChannel(p.srcBlend, p.dstBlend, p.blendOp, sa, sa, da, da, true);
    std::uint32_t r = BlendChannel(p.srcBlend, p.dstBlend, p.blendOp, (src >> 16) & 0xFF, sa, (dst >> 16) & 0xFF, da, false);
    std::uint32_t g = BlendChannel(p.srcBlend, p.dstBlend, p.blendOp, (src >> 8) & 0xFF, sa, (dst >> 8) & 0xFF, da, false);
    std::uint32_t b = BlendChannel(p.srcBlend, p.dstBlend, p.blendOp, src & 0xFF, sa, dst & 0xFF, da, false);
    return Pack(a, r, g, b);
}

// The whole pipeline for one pixel with its interpolated values. Returns
// false when the alpha test rejects it.
inline bool ShadePixel(const Pipeline& p, Filter filter, std::uint32_t diffuse, std::int64_t s, std::int64_t t,
                       std::uint32_t dst, bool hasAlpha, std::uint32_t& out) {
    std::uint32_t texel = p.textured ? Sample(p, filter, s, t) : 0;
    std::uint32_t src = CombineStage(p, diffuse, texel);
    if (p.alphaTest && !AlphaPasses(p.alphaFunc, src >> 24, p.alphaRef)) return false;
    out = BlendPixel(p, src, dst, hasAlpha);
    return true;
}

// The diffuse colour of a set-up triangle at a pixel.
inline std::uint32_t DiffuseAt(const TriangleSetup& tri, int px, int py) {
    return Pack(ColourLevel(tri.planes[kPlaneA].At(px, py)), ColourLevel(tri.planes[kPlaneR].At(px, py)),
                ColourLevel(tri.planes[kPlaneG].At(px, py)), ColourLevel(tri.planes[kPlaneB].At(px, py)));
}

}  // namespace pgfx::sw
