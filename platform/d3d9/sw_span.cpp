// The fast rasteriser's span loops: sampling, stage 0 and blending over a
// chunk of pixels at a time, specialised for the states the plug-in uses,
// with SSE2 for the 8-bit channel arithmetic. Each loop gives exactly the
// numbers of the per-pixel definitions in sw_shade.h, which the other
// state combinations use directly.
#include "d3d9/sw_span.h"

#include <emmintrin.h>

#include <atomic>

#include "d3d9/sw_shade.h"
#include "d3d9/sw_span_kernel.h"
#include "d3d9/sw_span_wide.h"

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
    if (dt != 0) {
        for (int i = 0; i < n; ++i, s += ds, t += dt)
            out[i] = Texel(tex, Addr<AU>(s >> kAttributeBits, tex.width), Addr<AV>(t >> kAttributeBits, tex.height));
        return;
    }
    // Along an unturned span the row stays the same.
    const std::uint32_t* row = tex.texels + static_cast<std::size_t>(Addr<AV>(t >> kAttributeBits, tex.height)) * tex.pitch;
    // One texel per pixel inside the row (an image drawn 1:1): a plain copy.
    const std::int64_t first = s >> kAttributeBits;
    if (ds == (std::int64_t{1} << kAttributeBits) && first >= 0 && first + n <= tex.width) {
        for (int i = 0; i < n; ++i) out[i] = row[first + i] | tex.alphaOr;
        return;
    }
    for (int i = 0; i < n; ++i, s += ds) out[i] = row[Addr<AU>(s >> kAttributeBits, tex.width)] | tex.alphaOr;
}

inline __m128i TexelPair(std::uint32_t left, std::uint32_t right) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(left)), _mm_cvtsi32_si128(int(right)));
}

// The 16-bit lanes of a value broadcast to the four lanes of each pixel:
// x in lanes 0-3, y in lanes 4-7.
inline __m128i TwoWeights(std::uint32_t x, std::uint32_t y) {
    __m128i v = _mm_cvtsi32_si128(int(x | y << 16));
    v = _mm_unpacklo_epi16(v, v);
    return _mm_unpacklo_epi32(v, v);
}

// A texel and its right-hand neighbour in one row, with the texture's
// addressing at the edges.
template <Address AU>
inline __m128i RowPair(const std::uint32_t* row, std::int64_t ix, int width) {
    if (static_cast<std::uint64_t>(ix) < static_cast<std::uint64_t>(width - 1))
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + ix));
    return TexelPair(row[Addr<AU>(ix, width)], row[Addr<AU>(ix + 1, width)]);
}

// One row of two bilinear samples: pairs p and q (left, right texel each)
// with horizontal weights fp and fq, giving
// (left*(256-f) + right*f + 128) >> 8 for p in lanes 0-3 and q in lanes 4-7.
inline __m128i LerpRowTwo(__m128i p, __m128i q, __m128i leftWeights, __m128i rightWeights) {
    const __m128i zero = _mm_setzero_si128();
    __m128i pw = _mm_unpacklo_epi8(p, zero), qw = _mm_unpacklo_epi8(q, zero);
    __m128i lefts = _mm_unpacklo_epi64(pw, qw), rights = _mm_unpackhi_epi64(pw, qw);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(lefts, leftWeights), _mm_mullo_epi16(rights, rightWeights));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}

// Bilinear sampling, two pixels at a time. The alpha of an X8R8G8B8 texture
// is forced to 255 after filtering, which is what filtering four 255s
// gives. When t does not change along the span (any quad that is not
// turned), the two rows and the vertical weights stay fixed.
template <Address AU, Address AV>
void SampleLinearSpan(const TextureView& tex, std::int64_t s, std::int64_t t, std::int64_t ds, std::int64_t dt, int n,
                      std::uint32_t* out) {
    s -= kHalfTexel;
    t -= kHalfTexel;
    const std::uint32_t* texels = tex.texels;
    const std::size_t pitch = static_cast<std::size_t>(tex.pitch);
    const int width = tex.width, height = tex.height;
    const __m128i full = _mm_set1_epi16(256);
    const __m128i alphaOr = _mm_set1_epi32(int(tex.alphaOr));
    auto fraction = [](std::int64_t v) { return static_cast<std::uint32_t>(v >> (kAttributeBits - 8)) & 0xFF; };
    auto rows = [&](std::int64_t tt, const std::uint32_t*& upper, const std::uint32_t*& lower) {
        std::int64_t iy = tt >> kAttributeBits;
        upper = texels + Addr<AV>(iy, height) * pitch;
        lower = texels + Addr<AV>(iy + 1, height) * pitch;
    };
    const std::uint32_t *up0, *lo0, *up1, *lo1;
    rows(t, up0, lo0);
    up1 = up0;
    lo1 = lo0;
    __m128i wyLower = TwoWeights(fraction(t), fraction(t));
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        std::int64_t s1 = s + ds;
        if (dt != 0) {
            std::int64_t t1 = t + dt;
            rows(t, up0, lo0);
            rows(t1, up1, lo1);
            wyLower = TwoWeights(fraction(t), fraction(t1));
            t = t1 + dt;
        }
        std::int64_t ix0 = s >> kAttributeBits, ix1 = s1 >> kAttributeBits;
        __m128i wxRight = TwoWeights(fraction(s), fraction(s1));
        __m128i wxLeft = _mm_sub_epi16(full, wxRight);
        __m128i upper = LerpRowTwo(RowPair<AU>(up0, ix0, width), RowPair<AU>(up1, ix1, width), wxLeft, wxRight);
        __m128i lower = LerpRowTwo(RowPair<AU>(lo0, ix0, width), RowPair<AU>(lo1, ix1, width), wxLeft, wxRight);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(upper, _mm_sub_epi16(full, wyLower)),
                                    _mm_mullo_epi16(lower, wyLower));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
        __m128i packed = _mm_or_si128(_mm_packus_epi16(sum, sum), alphaOr);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
        s = s1 + ds;
    }
    if (i < n) out[i] = SampleLinear(tex, AU, AV, s + kHalfTexel, t + kHalfTexel);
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

// Mul255Twice in each 16-bit lane (inputs 0..255). With p = x*y = 255k + r,
// round(2p/255) = 2k + (r > 63) + (r > 191); p/255 is exact as p*0x8081 >> 23.
inline __m128i Mul255TwiceSse(__m128i x, __m128i y) {
    __m128i p = _mm_mullo_epi16(x, y);
    __m128i k = _mm_srli_epi16(_mm_mulhi_epu16(p, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
    __m128i r = _mm_sub_epi16(p, _mm_mullo_epi16(k, _mm_set1_epi16(255)));
    __m128i v = _mm_add_epi16(k, k);
    v = _mm_sub_epi16(v, _mm_cmpgt_epi16(r, _mm_set1_epi16(63)));
    v = _mm_sub_epi16(v, _mm_cmpgt_epi16(r, _mm_set1_epi16(191)));
    return _mm_min_epi16(v, _mm_set1_epi16(255));
}

// Colour lanes times diffuse, alpha lanes twice: the plug-in's stage 0.
inline __m128i ModulateAlpha2xSse(__m128i tex, __m128i dif, __m128i alphaLanes) {
    __m128i colour = _mm_andnot_si128(alphaLanes, Mul255Sse(tex, dif));
    return _mm_or_si128(colour, _mm_and_si128(alphaLanes, Mul255TwiceSse(tex, dif)));
}

inline __m128i Load2(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Widen(__m128i packed) { return _mm_unpacklo_epi8(packed, _mm_setzero_si128()); }

// The plug-in's stage: colour = texture x diffuse, alpha = 2 x texture
// alpha x diffuse alpha, saturated.
void CombineModulateAlpha2x(const Pipeline&, const std::uint32_t* dif, bool flat, const std::uint32_t* tex,
                            std::uint32_t* src, int n) {
    // Lanes of one pixel: b, g, r, a; the alpha lanes take the doubled product.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    __m128i d = flat ? Widen(_mm_set1_epi32(int(dif[0]))) : _mm_setzero_si128();
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        if (!flat) d = Widen(Load2(dif + i));
        __m128i m = ModulateAlpha2xSse(Widen(Load2(tex + i)), d, alphaLanes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(src + i), _mm_packus_epi16(m, m));
    }
    for (; i < n; ++i) {
        std::uint32_t dv = flat ? dif[0] : dif[i], tv = tex[i];
        src[i] = Pack(Mul255Twice(tv >> 24, dv >> 24),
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
    // The engine's own sprites: the texture modulated by a white texture
    // factor, which leaves every channel as it is (Mul255(x, 255) == x).
    const bool whiteFactor = (p.factor & 0x00FFFFFFu) == 0x00FFFFFFu;
    const bool alphaIsTexture = (p.alphaOp == StageOp::SelectArg1 && p.alphaArg1 == StageArg::Texture) ||
                                (p.alphaOp == StageOp::SelectArg2 && p.alphaArg2 == StageArg::Texture) ||
                                (p.alphaOp == StageOp::Modulate && (p.factor >> 24) == 0xFF &&
                                 IsArgs(p.alphaArg1, p.alphaArg2, StageArg::Texture, StageArg::Factor));
    if (whiteFactor && alphaIsTexture && p.colorOp == StageOp::Modulate &&
        IsArgs(p.colorArg1, p.colorArg2, StageArg::Texture, StageArg::Factor))
        return CombineTexture;
    return CombineAny;
}

// ---------------------------------------------------- alpha test, blend

enum class Test { None, Greater, Any };
// Premultiplied: source times ONE (or a blend factor, which reads as ONE)
// plus destination times one minus source alpha, as the engine draws a
// render target whose colours already carry their alpha.
enum class Mode { Replace, AlphaBlend, Additive, Darken, Premultiplied, Any };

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
    if constexpr (M == Mode::Premultiplied) {
        __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        return _mm_add_epi16(s, Mul255Sse(d, _mm_sub_epi16(full, sa)));  // saturated by the pack
    } else if constexpr (M == Mode::AlphaBlend || M == Mode::Additive) {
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
    if (hasAlpha && p.separateAlpha) return PickAlpha<T, Mode::Any>(hasAlpha);
    if (p.blendOp == D3DBLENDOP_ADD) {
        if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_INVSRCALPHA)
            return PickAlpha<T, Mode::AlphaBlend>(hasAlpha);
        if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_ONE) return PickAlpha<T, Mode::Additive>(hasAlpha);
        if (p.srcBlend == D3DBLEND_ZERO && p.dstBlend == D3DBLEND_INVSRCCOLOR)
            return PickAlpha<T, Mode::Darken>(hasAlpha);
        if ((p.srcBlend == D3DBLEND_ONE || p.srcBlend == D3DBLEND_BLENDFACTOR) && p.dstBlend == D3DBLEND_INVSRCALPHA)
            return PickAlpha<T, Mode::Premultiplied>(hasAlpha);
    }
    return PickAlpha<T, Mode::Any>(hasAlpha);
}

BlendFn PickBlend(const Pipeline& p, bool hasAlpha) {
    if (!p.alphaTest || p.alphaFunc == D3DCMP_ALWAYS) return PickMode<Test::None>(p, hasAlpha);
    if (p.alphaFunc == D3DCMP_GREATER) return PickMode<Test::Greater>(p, hasAlpha);
    return PickMode<Test::Any>(p, hasAlpha);
}

// The plug-in's common case in one pass: texels modulated by one diffuse
// colour (alpha doubled), alpha-tested and blended, two pixels at a time.
// The same numbers as CombineModulateAlpha2x followed by BlendSpan.
template <Test T, Mode M, bool HasAlpha>
std::uint64_t ModulateBlendSpan(const Pipeline& p, std::uint32_t diffuse, const std::uint32_t* tex,
                                std::uint32_t* dst, int n) {
    constexpr std::uint32_t opaque = HasAlpha ? 0u : 0xFF000000u;
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i d = Widen(_mm_set1_epi32(int(diffuse)));
    std::uint64_t drawn = 0;
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        __m128i m = ModulateAlpha2xSse(Widen(Load2(tex + i)), d, alphaLanes);
        __m128i src = _mm_packus_epi16(m, m);  // two source pixels, alpha saturated
        std::uint32_t s0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(src));
        std::uint32_t s1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(src, 4)));
        bool keep0 = Passes<T>(p, s0), keep1 = Passes<T>(p, s1);
        if (!keep0 && !keep1) continue;
        __m128i out;
        if constexpr (M == Mode::Replace) {
            out = src;
        } else {
            __m128i b = BlendTwo<M, HasAlpha>(Widen(src), Widen(Load2(dst + i)));
            out = _mm_packus_epi16(b, b);
        }
        std::uint32_t r0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(out)) | opaque;
        std::uint32_t r1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4))) | opaque;
        if (keep0 && keep1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i),
                             _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r0)), _mm_cvtsi32_si128(int(r1))));
        } else if (keep0) {
            dst[i] = r0;
        } else {
            dst[i + 1] = r1;
        }
        drawn += keep0 + keep1;
    }
    if (i < n) {
        std::uint32_t src;
        CombineModulateAlpha2x(p, &diffuse, true, tex + i, &src, 1);
        drawn += BlendSpan<T, M, HasAlpha>(p, &src, dst + i, 1);
    }
    return drawn;
}

using FusedFn = std::uint64_t (*)(const Pipeline&, std::uint32_t, const std::uint32_t*, std::uint32_t*, int);

template <Test T, Mode M>
FusedFn FusedFor(bool hasAlpha) {
    return hasAlpha ? ModulateBlendSpan<T, M, true> : ModulateBlendSpan<T, M, false>;
}

template <Test T>
FusedFn FusedForMode(const Pipeline& p, bool hasAlpha) {
    if (!p.blend) return FusedFor<T, Mode::Replace>(hasAlpha);
    if (p.blendOp != D3DBLENDOP_ADD || (hasAlpha && p.separateAlpha)) return nullptr;
    if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_INVSRCALPHA)
        return FusedFor<T, Mode::AlphaBlend>(hasAlpha);
    if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_ONE) return FusedFor<T, Mode::Additive>(hasAlpha);
    if (p.srcBlend == D3DBLEND_ZERO && p.dstBlend == D3DBLEND_INVSRCCOLOR) return FusedFor<T, Mode::Darken>(hasAlpha);
    return nullptr;
}

// The fused loop for these states, or null when they need the general stages.
FusedFn PickFused(const Pipeline& p, bool hasAlpha, CombineFn combine) {
    if (combine != CombineModulateAlpha2x || !p.textured) return nullptr;
    if (!p.alphaTest || p.alphaFunc == D3DCMP_ALWAYS) return FusedForMode<Test::None>(p, hasAlpha);
    if (p.alphaFunc == D3DCMP_GREATER) return FusedForMode<Test::Greater>(p, hasAlpha);
    return nullptr;
}

// True when this processor and operating system run AVX2 code. Asked for
// while static objects are made, perhaps before the run-time library has
// looked at the processor itself.
bool WideSpansAvailable() {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && WideBilinearKernel(KernelBlend::Replace, KernelTest::None, true, false);
#else
    return false;
#endif
}

const bool gWideSpansAvailable = WideSpansAvailable();
// Eight pixels at a time where AVX2 runs (tests may turn it off).
std::atomic<bool> gWideSpans{gWideSpansAvailable};

// The one-pass bilinear kernels (unturned, turned) for these states, or
// false when they need the general stages: the plug-in's stage 0 on a
// texture, one of the four usual blends, no alpha test or GREATER.
bool PickBilinearKernels(const Pipeline& p, bool hasAlpha, CombineFn combine, BilinearKernel* kernels) {
    if (combine != CombineModulateAlpha2x || !p.textured) return false;
    KernelTest test;
    if (!p.alphaTest || p.alphaFunc == D3DCMP_ALWAYS) test = KernelTest::None;
    else if (p.alphaFunc == D3DCMP_GREATER) test = KernelTest::Greater;
    else return false;
    KernelBlend blend;
    if (!p.blend) blend = KernelBlend::Replace;
    else if (p.blendOp != D3DBLENDOP_ADD || (hasAlpha && p.separateAlpha)) return false;
    else if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_INVSRCALPHA) blend = KernelBlend::AlphaBlend;
    else if (p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_ONE) blend = KernelBlend::Additive;
    else if (p.srcBlend == D3DBLEND_ZERO && p.dstBlend == D3DBLEND_INVSRCCOLOR) blend = KernelBlend::Darken;
    else return false;
    const bool wide = gWideSpans.load(std::memory_order_relaxed);
    for (int turned = 0; turned < 2; ++turned)
        kernels[turned] = wide ? WideBilinearKernel(blend, test, hasAlpha, turned != 0)
                               : BilinearKernelFor<Two>(blend, test, hasAlpha, turned != 0);
    return true;
}

// The pixels i = 0 .. n-1 of a row at which c + i*dc lies in 0 .. limit,
// as first .. last (empty when first > last).
void InsideRange(std::int64_t c, std::int64_t dc, std::int64_t limit, int n, int& first, int& last) {
    std::int64_t lo = 0, hi = n - 1;
    auto floorDiv = [](std::int64_t a, std::int64_t b) {
        std::int64_t q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    };
    auto ceilDiv = [&](std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); };
    if (dc == 0) {
        if (c < 0 || c > limit) hi = -1;
    } else if (dc > 0) {
        lo = std::max(lo, ceilDiv(-c, dc));
        hi = std::min(hi, floorDiv(limit - c, dc));
    } else {
        lo = std::max(lo, ceilDiv(c - limit, -dc));
        hi = std::min(hi, floorDiv(c, -dc));
    }
    first = static_cast<int>(std::min<std::int64_t>(lo, n));
    last = static_cast<int>(std::max<std::int64_t>(hi, -1));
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
    fused_ = PickFused(pipeline, target.hasAlpha, combine_);
    if (!PickBilinearKernels(pipeline, target.hasAlpha, combine_, kernels_)) kernels_[0] = nullptr;
}

bool SetWideSpans(bool wanted) {
    gWideSpans.store(wanted && gWideSpansAvailable, std::memory_order_relaxed);
    return gWideSpans.load(std::memory_order_relaxed);
}

std::uint64_t SpanShader::Shade(const TriangleSetup& tri, int y, int x0, int x1) {
    if (!kernels_[0] || !tri.flatColour || tri.filter != Filter::Linear) return ShadeStages(tri, y, x0, x1);
    // The part of the row where every sample's four texels lie inside the
    // texture goes to the kernel; the rest, which needs the texture's
    // addressing, to the general stages.
    const TextureView& tex = pipeline_.texture;
    const Plane& ps = tri.planes[kPlaneS];
    const Plane& pt = tri.planes[kPlaneT];
    const std::int64_t s = ps.At(x0, y) - kHalfTexel, t = pt.At(x0, y) - kHalfTexel;
    const int n = x1 - x0 + 1;
    int sFirst, sLast, tFirst, tLast;
    InsideRange(s, ps.dx, (std::int64_t(tex.width - 1) << kAttributeBits) - 1, n, sFirst, sLast);
    InsideRange(t, pt.dx, (std::int64_t(tex.height - 1) << kAttributeBits) - 1, n, tFirst, tLast);
    const int first = std::max(sFirst, tFirst);
    const int count = std::min(sLast, tLast) - first + 1;
    if (count <= 0) return ShadeStages(tri, y, x0, x1);

    std::uint64_t drawn = 0;
    if (first > 0) drawn += ShadeStages(tri, y, x0, x0 + first - 1);
    const BilinearSpan span{tex.texels,
                            static_cast<std::size_t>(tex.pitch),
                            s + first * ps.dx,
                            t + first * pt.dx,
                            ps.dx,
                            pt.dx,
                            DiffuseAt(tri, x0, y),
                            pipeline_.alphaRef,
                            tex.alphaOr != 0};
    std::uint32_t* row = target_.pixels + static_cast<std::size_t>(y) * target_.Pitch();
    drawn += kernels_[pt.dx != 0 ? 1 : 0](span, row + x0 + first, count);
    if (first + count < n) drawn += ShadeStages(tri, y, x0 + first + count, x1);
    return drawn;
}

std::uint64_t SpanShader::ShadeStages(const TriangleSetup& tri, int y, int x0, int x1) {
    alignas(16) std::uint32_t dif[kSpanChunk];
    alignas(16) std::uint32_t tex[kSpanChunk];
    alignas(16) std::uint32_t src[kSpanChunk];
    std::uint32_t* row = target_.pixels + static_cast<std::size_t>(y) * target_.Pitch();
    if (tri.flatColour) dif[0] = DiffuseAt(tri, x0, y);
    const Plane& ps = tri.planes[kPlaneS];
    const Plane& pt = tri.planes[kPlaneT];
    auto sample = samplers_[int(tri.filter)];
    std::uint64_t drawn = 0;
    for (int x = x0; x <= x1; x += kSpanChunk) {
        int n = std::min(kSpanChunk, x1 - x + 1);
        if (!tri.flatColour) DiffuseSpan(tri, x, y, n, dif);
        if (pipeline_.textured) sample(pipeline_.texture, ps.At(x, y), pt.At(x, y), ps.dx, pt.dx, n, tex);
        if (fused_ && tri.flatColour) {
            drawn += fused_(pipeline_, dif[0], tex, row + x, n);
            continue;
        }
        combine_(pipeline_, dif, tri.flatColour, pipeline_.textured ? tex : nullptr, src, n);
        drawn += blend_(pipeline_, src, row + x, n);
    }
    return drawn;
}

}  // namespace pgfx::sw
