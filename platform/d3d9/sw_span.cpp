// The fast rasteriser's span loops: sampling, stage 0 and blending over a
// chunk of pixels at a time, specialised for the states the plug-in uses,
// with SSE2 for the 8-bit channel arithmetic. Each loop gives exactly the
// numbers of the per-pixel definitions in sw_shade.h, which the other
// state combinations use directly.
#include "d3d9/sw_span.h"

#include <emmintrin.h>

#include "d3d9/sw_shade.h"

namespace pgfx::sw {

namespace {

// ------------------------------------------------------------- sampling

template <Address A>
inline int Addr(std::int64_t i, int size) {
    if (static_cast<std::uint64_t>(i) < static_cast<std::uint64_t>(size)) return static_cast<int>(i);
    return AddressTexel(i, size, A);
}

template <Address AU, Address AV>
void SamplePointSpan(const TextureView& tex, std::int64_t s, std::int64_t t, std::int64_t ds, std::int64_t dt, int n,
                     std::uint32_t* out) {
    for (int i = 0; i < n; ++i, s += ds, t += dt)
        out[i] = Texel(tex, Addr<AU>(s >> kAttributeBits, tex.width), Addr<AV>(t >> kAttributeBits, tex.height));
}

// Horizontal weights of a bilinear sample in 16-bit lanes: 256 - fx in the
// four lanes of the left texel, fx in those of the right one.
inline __m128i HorizontalWeights(std::uint32_t fx) {
    // 256 - fx = 257 + ~fx in 16 bits.
    const __m128i flipLeft = _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
    const __m128i baseLeft = _mm_set_epi16(0, 0, 0, 0, 257, 257, 257, 257);
    __m128i f = _mm_shuffle_epi32(_mm_shufflelo_epi16(_mm_cvtsi32_si128(int(fx)), 0), 0);
    return _mm_add_epi16(_mm_xor_si128(f, flipLeft), baseLeft);
}

// One row of a bilinear sample: lanes 0-3 of the result hold
// (left*(256-fx) + right*fx + 128) >> 8 for the two texels in `pair`.
inline __m128i LerpPair(__m128i pair, __m128i weights) {
    const __m128i half = _mm_set1_epi16(128);
    __m128i p = _mm_mullo_epi16(_mm_unpacklo_epi8(pair, _mm_setzero_si128()), weights);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_srli_si128(p, 8)), half), 8);
}

// The vertical step: upper row in lanes 0-3 of `upper`, lower in those of `lower`.
inline std::uint32_t LerpRows(__m128i upper, __m128i lower, __m128i weights) {
    const __m128i half = _mm_set1_epi16(128);
    __m128i p = _mm_mullo_epi16(_mm_unpacklo_epi64(upper, lower), weights);
    p = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_srli_si128(p, 8)), half), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

inline __m128i TexelPair(std::uint32_t left, std::uint32_t right) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(left)), _mm_cvtsi32_si128(int(right)));
}
inline __m128i AdjacentTexels(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Bilinear sampling. The alpha of an X8R8G8B8 texture is forced to 255
// after filtering, which is what filtering four 255s gives. When t does not
// change along the span (any quad that is not turned), the two rows and the
// vertical weights are fixed for the whole span.
template <Address AU, Address AV>
void SampleLinearSpan(const TextureView& tex, std::int64_t s, std::int64_t t, std::int64_t ds, std::int64_t dt, int n,
                      std::uint32_t* out) {
    s -= kHalfTexel;
    t -= kHalfTexel;
    const std::uint32_t* texels = tex.texels;
    const std::size_t pitch = static_cast<std::size_t>(tex.pitch);
    const int width = tex.width;
    auto verticalWeights = [](std::int64_t tt) {
        std::uint32_t fy = static_cast<std::uint32_t>(tt >> (kAttributeBits - 8)) & 0xFF;
        return HorizontalWeights(fy);
    };
    std::int64_t iy = t >> kAttributeBits;
    const std::uint32_t* row0 = texels + Addr<AV>(iy, tex.height) * pitch;
    const std::uint32_t* row1 = texels + Addr<AV>(iy + 1, tex.height) * pitch;
    __m128i wy = verticalWeights(t);
    for (int i = 0; i < n; ++i, s += ds) {
        if (dt != 0) {
            iy = t >> kAttributeBits;
            row0 = texels + Addr<AV>(iy, tex.height) * pitch;
            row1 = texels + Addr<AV>(iy + 1, tex.height) * pitch;
            wy = verticalWeights(t);
            t += dt;
        }
        std::int64_t ix = s >> kAttributeBits;
        __m128i wx = HorizontalWeights(static_cast<std::uint32_t>(s >> (kAttributeBits - 8)) & 0xFF);
        __m128i upper, lower;
        if (static_cast<std::uint64_t>(ix) < static_cast<std::uint64_t>(width - 1)) {
            upper = LerpPair(AdjacentTexels(row0 + ix), wx);
            lower = LerpPair(AdjacentTexels(row1 + ix), wx);
        } else {
            int x0 = Addr<AU>(ix, width), x1 = Addr<AU>(ix + 1, width);
            upper = LerpPair(TexelPair(row0[x0], row0[x1]), wx);
            lower = LerpPair(TexelPair(row1[x0], row1[x1]), wx);
        }
        out[i] = LerpRows(upper, lower, wy) | tex.alphaOr;
    }
}

using SamplerFn = void (*)(const TextureView&, std::int64_t, std::int64_t, std::int64_t, std::int64_t, int,
                           std::uint32_t*);

SamplerFn PickSampler(Filter filter, Address u, Address v) {
    bool cu = u == Address::Clamp, cv = v == Address::Clamp;
    if (filter == Filter::Linear) {
        if (cu && cv) return SampleLinearSpan<Address::Clamp, Address::Clamp>;
        if (cu) return SampleLinearSpan<Address::Clamp, Address::Wrap>;
        if (cv) return SampleLinearSpan<Address::Wrap, Address::Clamp>;
        return SampleLinearSpan<Address::Wrap, Address::Wrap>;
    }
    if (cu && cv) return SamplePointSpan<Address::Clamp, Address::Clamp>;
    if (cu) return SamplePointSpan<Address::Clamp, Address::Wrap>;
    if (cv) return SamplePointSpan<Address::Wrap, Address::Clamp>;
    return SamplePointSpan<Address::Wrap, Address::Wrap>;
}

// -------------------------------------------------------------- stage 0

// x*y/255 rounded, in each 16-bit lane (inputs 0..255).
inline __m128i Mul255Sse(__m128i x, __m128i y) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i Load2(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Widen(__m128i packed) { return _mm_unpacklo_epi8(packed, _mm_setzero_si128()); }

// The plug-in's stage: colour = texture x diffuse, alpha = 2 x texture
// alpha x diffuse alpha, saturated.
void CombineModulateAlpha2x(const Pipeline&, const std::uint32_t* dif, bool flat, const std::uint32_t* tex,
                            std::uint32_t* src, int n) {
    // Lanes of one pixel: b, g, r, a. The alpha lanes are doubled by adding
    // them to themselves; the final pack saturates at 255.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    __m128i d = flat ? Widen(_mm_set1_epi32(int(dif[0]))) : _mm_setzero_si128();
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        if (!flat) d = Widen(Load2(dif + i));
        __m128i m = Mul255Sse(Widen(Load2(tex + i)), d);
        m = _mm_add_epi16(m, _mm_and_si128(m, alphaLanes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(src + i), _mm_packus_epi16(m, m));
    }
    for (; i < n; ++i) {
        std::uint32_t dv = flat ? dif[0] : dif[i], tv = tex[i];
        src[i] = Pack(std::min<std::uint32_t>(Mul255(tv >> 24, dv >> 24) * 2, 255),
                      Mul255((tv >> 16) & 0xFF, (dv >> 16) & 0xFF), Mul255((tv >> 8) & 0xFF, (dv >> 8) & 0xFF),
                      Mul255(tv & 0xFF, dv & 0xFF));
    }
}

void CombineDiffuse(const Pipeline&, const std::uint32_t* dif, bool flat, const std::uint32_t*, std::uint32_t* src,
                    int n) {
    for (int i = 0; i < n; ++i) src[i] = flat ? dif[0] : dif[i];
}

void CombineTexture(const Pipeline&, const std::uint32_t*, bool, const std::uint32_t* tex, std::uint32_t* src,
                    int n) {
    for (int i = 0; i < n; ++i) src[i] = tex[i];
}

void CombineAny(const Pipeline& p, const std::uint32_t* dif, bool flat, const std::uint32_t* tex,
                std::uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) src[i] = CombineStage(p, flat ? dif[0] : dif[i], tex ? tex[i] : 0);
}

using CombineFn = void (*)(const Pipeline&, const std::uint32_t*, bool, const std::uint32_t*, std::uint32_t*, int);

bool IsArgs(StageArg a, StageArg b, StageArg x, StageArg y) { return (a == x && b == y) || (a == y && b == x); }

CombineFn PickCombine(const Pipeline& p) {
    if (p.colorOp == StageOp::Modulate && p.alphaOp == StageOp::Modulate2X &&
        IsArgs(p.colorArg1, p.colorArg2, StageArg::Texture, StageArg::Diffuse) &&
        IsArgs(p.alphaArg1, p.alphaArg2, StageArg::Texture, StageArg::Diffuse))
        return CombineModulateAlpha2x;
    auto selects = [&](StageArg arg) {
        return ((p.colorOp == StageOp::SelectArg1 && p.colorArg1 == arg) ||
                (p.colorOp == StageOp::SelectArg2 && p.colorArg2 == arg)) &&
               ((p.alphaOp == StageOp::SelectArg1 && p.alphaArg1 == arg) ||
                (p.alphaOp == StageOp::SelectArg2 && p.alphaArg2 == arg));
    };
    if (selects(StageArg::Diffuse)) return CombineDiffuse;
    if (selects(StageArg::Texture)) return CombineTexture;
    return CombineAny;
}

// ---------------------------------------------------- alpha test, blend

enum class Test { None, Greater, Any };
enum class Mode { Replace, AlphaBlend, Additive, Darken, Any };

template <Test T>
inline bool Passes(const Pipeline& p, std::uint32_t src) {
    if constexpr (T == Test::None) return true;
    else if constexpr (T == Test::Greater) return (src >> 24) > p.alphaRef;
    else return AlphaPasses(p.alphaFunc, src >> 24, p.alphaRef);
}

// Blends two pixels in 16-bit lanes (b, g, r, a per pixel).
template <Mode M, bool HasAlpha>
inline __m128i BlendTwo(__m128i s, __m128i d) {
    const __m128i full = _mm_set1_epi16(255);
    if constexpr (M == Mode::AlphaBlend || M == Mode::Additive) {
        __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        __m128i x = Mul255Sse(s, sa);
        __m128i y = M == Mode::AlphaBlend ? Mul255Sse(d, _mm_sub_epi16(full, sa)) : d;
        __m128i r = _mm_add_epi16(x, y);  // saturated by the pack
        return r;
    } else {  // Darken: destination times one minus source colour (and alpha)
        return Mul255Sse(d, _mm_sub_epi16(full, s));
    }
}

template <Test T, Mode M, bool HasAlpha>
std::uint64_t BlendSpan(const Pipeline& p, const std::uint32_t* src, std::uint32_t* dst, int n) {
    constexpr std::uint32_t opaque = HasAlpha ? 0u : 0xFF000000u;
    std::uint64_t drawn = 0;
    if constexpr (M == Mode::Replace) {
        for (int i = 0; i < n; ++i) {
            if (!Passes<T>(p, src[i])) continue;
            dst[i] = src[i] | opaque;
            ++drawn;
        }
    } else if constexpr (M == Mode::Any) {
        for (int i = 0; i < n; ++i) {
            if (!Passes<T>(p, src[i])) continue;
            dst[i] = BlendPixel(p, src[i], dst[i], HasAlpha);
            ++drawn;
        }
    } else {
        // On X8R8G8B8 the destination alpha reads 255 and the result keeps 255.
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            bool keep0 = Passes<T>(p, src[i]), keep1 = Passes<T>(p, src[i + 1]);
            if (!keep0 && !keep1) continue;
            __m128i packed = _mm_packus_epi16(BlendTwo<M, HasAlpha>(Widen(Load2(src + i)), Widen(Load2(dst + i))),
                                              _mm_setzero_si128());
            std::uint32_t r0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed)) | opaque;
            std::uint32_t r1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4))) | opaque;
            if (keep0) dst[i] = r0;
            if (keep1) dst[i + 1] = r1;
            drawn += keep0 + keep1;
        }
        for (; i < n; ++i) {
            if (!Passes<T>(p, src[i])) continue;
            dst[i] = BlendPixel(p, src[i], dst[i], HasAlpha);
            ++drawn;
        }
    }
    return drawn;
}

using BlendFn = std::uint64_t (*)(const Pipeline&, const std::uint32_t*, std::uint32_t*, int);

template <Test T, Mode M>
BlendFn PickAlpha(bool hasAlpha) {
    return hasAlpha ? BlendSpan<T, M, true> : BlendSpan<T, M, false>;
}

template <Test T>
BlendFn PickMode(const Pipeline& p, bool hasAlpha) {
    if (!p.blend) return PickAlpha<T, Mode::Replace>(hasAlpha);
    if (p.blendOp == D3DBLENDOP_ADD) {
        if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_INVSRCALPHA)
            return PickAlpha<T, Mode::AlphaBlend>(hasAlpha);
        if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_ONE) return PickAlpha<T, Mode::Additive>(hasAlpha);
        if (p.srcBlend == D3DBLEND_ZERO && p.dstBlend == D3DBLEND_INVSRCCOLOR)
            return PickAlpha<T, Mode::Darken>(hasAlpha);
    }
    return PickAlpha<T, Mode::Any>(hasAlpha);
}

BlendFn PickBlend(const Pipeline& p, bool hasAlpha) {
    if (!p.alphaTest || p.alphaFunc == D3DCMP_ALWAYS) return PickMode<Test::None>(p, hasAlpha);
    if (p.alphaFunc == D3DCMP_GREATER) return PickMode<Test::Greater>(p, hasAlpha);
    return PickMode<Test::Any>(p, hasAlpha);
}

// Interpolated diffuse colours along a row.
void DiffuseSpan(const TriangleSetup& tri, int x, int y, int n, std::uint32_t* out) {
    std::int64_t v[4], d[4];
    for (int c = 0; c < 4; ++c) {
        v[c] = tri.planes[kPlaneA + c].At(x, y);
        d[c] = tri.planes[kPlaneA + c].dx;
    }
    for (int i = 0; i < n; ++i) {
        out[i] = Pack(ColourLevel(v[0]), ColourLevel(v[1]), ColourLevel(v[2]), ColourLevel(v[3]));
        for (int c = 0; c < 4; ++c) v[c] += d[c];
    }
}

}  // namespace

SpanShader::SpanShader(const RenderTarget& target, const Pipeline& pipeline)
    : target_(target), pipeline_(pipeline) {
    samplers_[int(Filter::Point)] = PickSampler(Filter::Point, pipeline.addressU, pipeline.addressV);
    samplers_[int(Filter::Linear)] = PickSampler(Filter::Linear, pipeline.addressU, pipeline.addressV);
    combine_ = PickCombine(pipeline);
    blend_ = PickBlend(pipeline, target.hasAlpha);
}

std::uint64_t SpanShader::Shade(const TriangleSetup& tri, int y, int x0, int x1) {
    alignas(16) std::uint32_t dif[kSpanChunk];
    alignas(16) std::uint32_t tex[kSpanChunk];
    alignas(16) std::uint32_t src[kSpanChunk];
    std::uint32_t* row = target_.pixels + static_cast<std::size_t>(y) * target_.width;
    if (tri.flatColour) dif[0] = DiffuseAt(tri, x0, y);
    const Plane& ps = tri.planes[kPlaneS];
    const Plane& pt = tri.planes[kPlaneT];
    auto sample = samplers_[int(tri.filter)];
    std::uint64_t drawn = 0;
    for (int x = x0; x <= x1; x += kSpanChunk) {
        int n = std::min(kSpanChunk, x1 - x + 1);
        if (!tri.flatColour) DiffuseSpan(tri, x, y, n, dif);
        if (pipeline_.textured) sample(pipeline_.texture, ps.At(x, y), pt.At(x, y), ps.dx, pt.dx, n, tex);
        combine_(pipeline_, dif, tri.flatColour, pipeline_.textured ? tex : nullptr, src, n);
        drawn += blend_(pipeline_, src, row + x, n);
    }
    return drawn;
}

}  // namespace pgfx::sw
