// The bilinear span of the plug-in's sprites and particles in one pass:
// four texels sampled and filtered, stage 0 (colour = texel x diffuse, alpha
// = 2 x texel alpha x diffuse alpha, saturated), the alpha test and the
// blend, written once for two widths. Each pixel's channels are four 16-bit
// lanes; Two (SSE2) holds two pixels per vector and Four (AVX2, only in the
// translation unit compiled for it) four, and each step takes two vectors.
// Lane by lane both compute exactly the integers of sw_shade.h, so every
// width gives the same bits as the per-pixel definitions.
//
// The span handed over lies wholly where no texture addressing is needed:
// every sample's left and upper texel index is in 0 .. size-2, so all four
// texels are read directly (sw_span.cpp finds that part of a row).
//
// Everything here has internal linkage: each translation unit keeps its own
// copies, compiled for its own instruction set, and the linker can never
// hand AVX2 code to a caller on a processor without it.
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>

#include "d3d9/sw_setup.h"
#include "d3d9/sw_span_wide.h"

#define PGFX_SPAN_INLINE inline __attribute__((always_inline))
#define PGFX_SPAN_LAMBDA __attribute__((always_inline))

namespace pgfx::sw {

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif

struct Two {
    using V = __m128i;
    static constexpr int kPixels = 2;  // per vector

    static PGFX_SPAN_INLINE V Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    // v in the alpha lane of every pixel, 0 elsewhere.
    static PGFX_SPAN_INLINE V AlphaLanes(int v) { return _mm_set_epi16(short(v), 0, 0, 0, short(v), 0, 0, 0); }
    static PGFX_SPAN_INLINE V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static PGFX_SPAN_INLINE V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static PGFX_SPAN_INLINE V AddSat(V a, V b) { return _mm_adds_epu16(a, b); }
    static PGFX_SPAN_INLINE V Mul(V a, V b) { return _mm_mullo_epi16(a, b); }
    static PGFX_SPAN_INLINE V Shr8(V a) { return _mm_srli_epi16(a, 8); }
    static PGFX_SPAN_INLINE V And(V a, V b) { return _mm_and_si128(a, b); }
    static PGFX_SPAN_INLINE V Or(V a, V b) { return _mm_or_si128(a, b); }
    static PGFX_SPAN_INLINE V Greater(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static PGFX_SPAN_INLINE V Select(V mask, V yes, V no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    }
    static PGFX_SPAN_INLINE V SplatAlpha(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }

    // Fixed-point coordinates, one per pixel in 64-bit lanes: c, c + dc.
    static PGFX_SPAN_INLINE V Coordinates(std::int64_t c, std::int64_t dc) { return _mm_set_epi64x(c + dc, c); }
    static PGFX_SPAN_INLINE V Step64(V c, V step) { return _mm_add_epi64(c, step); }
    static PGFX_SPAN_INLINE V SetStep(std::int64_t v) { return _mm_set1_epi64x(v); }
    // The 8-bit fraction of each pixel's coordinate in its four lanes.
    static PGFX_SPAN_INLINE V Weights(V c) {
        V f = _mm_and_si128(_mm_srli_epi64(c, kAttributeBits - 8), _mm_set1_epi64x(0xFF));
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0), 0);
    }

    // The texel pairs (a texel and its right-hand neighbour) of kPixels
    // samples in the upper row, at next() for each in turn, and in the row
    // below, as the left texels and the right texels, widened.
    template <class Next>
    static PGFX_SPAN_INLINE void Rows(Next& next, std::size_t pitch, V& upperLeft, V& upperRight, V& lowerLeft,
                                      V& lowerRight) {
        const std::uint32_t* a = next();
        const std::uint32_t* b = next();
        Split(_mm_unpacklo_epi64(Load64(a), Load64(b)), upperLeft, upperRight);
        Split(_mm_unpacklo_epi64(Load64(a + pitch), Load64(b + pitch)), lowerLeft, lowerRight);
    }
    static PGFX_SPAN_INLINE V Load64(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static PGFX_SPAN_INLINE void Split(V pairs, V& left, V& right) {
        V lo = _mm_unpacklo_epi8(pairs, _mm_setzero_si128()), hi = _mm_unpackhi_epi8(pairs, _mm_setzero_si128());
        left = _mm_unpacklo_epi64(lo, hi);
        right = _mm_unpackhi_epi64(lo, hi);
    }

    // 2 * kPixels destination pixels widened into two vectors, and back.
    static PGFX_SPAN_INLINE void LoadPixels(const std::uint32_t* p, V& a, V& b) {
        V v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        a = _mm_unpacklo_epi8(v, _mm_setzero_si128());
        b = _mm_unpackhi_epi8(v, _mm_setzero_si128());
    }
    static PGFX_SPAN_INLINE void StorePixels(std::uint32_t* p, V a, V b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
    }
    // How many of the first `valid` pixels of the two masks (all lanes of a
    // pixel alike) are set.
    static PGFX_SPAN_INLINE int Count(V a, V b, int valid) {
        // Four bits per pixel, in order.
        int bits = _mm_movemask_epi8(_mm_packs_epi16(a, b)) & ((1 << (4 * valid)) - 1);
        int n = 0;
        for (; bits; bits &= bits - 1) ++n;
        return n / 4;
    }
};

#if defined(__AVX2__)
struct Four {
    using V = __m256i;
    static constexpr int kPixels = 4;

    static PGFX_SPAN_INLINE V Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static PGFX_SPAN_INLINE V AlphaLanes(int v) {
        const short a = short(v);
        return _mm256_set_epi16(a, 0, 0, 0, a, 0, 0, 0, a, 0, 0, 0, a, 0, 0, 0);
    }
    static PGFX_SPAN_INLINE V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static PGFX_SPAN_INLINE V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static PGFX_SPAN_INLINE V AddSat(V a, V b) { return _mm256_adds_epu16(a, b); }
    static PGFX_SPAN_INLINE V Mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static PGFX_SPAN_INLINE V Shr8(V a) { return _mm256_srli_epi16(a, 8); }
    static PGFX_SPAN_INLINE V And(V a, V b) { return _mm256_and_si256(a, b); }
    static PGFX_SPAN_INLINE V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static PGFX_SPAN_INLINE V Greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static PGFX_SPAN_INLINE V Select(V mask, V yes, V no) { return _mm256_blendv_epi8(no, yes, mask); }
    static PGFX_SPAN_INLINE V SplatAlpha(V a) {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF);
    }

    static PGFX_SPAN_INLINE V Coordinates(std::int64_t c, std::int64_t dc) {
        return _mm256_set_epi64x(c + 3 * dc, c + 2 * dc, c + dc, c);
    }
    static PGFX_SPAN_INLINE V Step64(V c, V step) { return _mm256_add_epi64(c, step); }
    static PGFX_SPAN_INLINE V SetStep(std::int64_t v) { return _mm256_set1_epi64x(v); }
    static PGFX_SPAN_INLINE V Weights(V c) {
        V f = _mm256_and_si256(_mm256_srli_epi64(c, kAttributeBits - 8), _mm256_set1_epi64x(0xFF));
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(f, 0), 0);
    }

    template <class Next>
    static PGFX_SPAN_INLINE void Rows(Next& next, std::size_t pitch, V& upperLeft, V& upperRight, V& lowerLeft,
                                      V& lowerRight) {
        const std::uint32_t* a = next();
        const std::uint32_t* b = next();
        const std::uint32_t* c = next();
        const std::uint32_t* d = next();
        Split(Pairs(a, b, c, d), upperLeft, upperRight);
        Split(Pairs(a + pitch, b + pitch, c + pitch, d + pitch), lowerLeft, lowerRight);
    }
    static PGFX_SPAN_INLINE __m128i Load64(const std::uint32_t* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    static PGFX_SPAN_INLINE V Pairs(const std::uint32_t* a, const std::uint32_t* b, const std::uint32_t* c,
                                    const std::uint32_t* d) {
        __m128i ab = _mm_unpacklo_epi64(Load64(a), Load64(b));
        __m128i cd = _mm_unpacklo_epi64(Load64(c), Load64(d));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(ab), cd, 1);
    }
    static PGFX_SPAN_INLINE void Split(V p, V& left, V& right) {
        // Bytes 0-3 of each pair to the left pixel's lanes, 4-7 to the right's.
        const V lefts = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1,  //
                                         0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1);
        const V rights = _mm256_setr_epi8(4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1,  //
                                          4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
        left = _mm256_shuffle_epi8(p, lefts);
        right = _mm256_shuffle_epi8(p, rights);
    }

    static PGFX_SPAN_INLINE void LoadPixels(const std::uint32_t* p, V& a, V& b) {
        a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
    }
    static PGFX_SPAN_INLINE void StorePixels(std::uint32_t* p, V a, V b) {
        // The pack works in 128-bit halves: a0 a1 b0 b1 | a2 a3 b2 b3.
        V packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), packed);
    }
    static PGFX_SPAN_INLINE int Count(V a, V b, int valid) {
        // Four bits per pixel; the pack works in halves, so the pixels come
        // in the order 0 1 4 5 2 3 6 7.
        static constexpr unsigned kFirst[9] = {0x0,      0xF,      0xFF,      0xF00FF,   0xFF00FF,
                                               0xFF0FFF, 0xFFFFFF, 0xFFFFFFF, 0xFFFFFFFF};
        unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(a, b))) & kFirst[valid];
        return __builtin_popcount(bits) / 4;
    }
};
#endif

// x*y/255 rounded, as Mul255 (inputs 0..255).
template <class L>
PGFX_SPAN_INLINE typename L::V Mul255Lanes(typename L::V x, typename L::V y) {
    typename L::V t = L::Add(L::Mul(x, y), L::Set16(128));
    return L::Shr8(L::Add(t, L::Shr8(t)));
}

// One row of a bilinear sample: (left*(256-f) + right*f + 128) >> 8.
template <class L>
PGFX_SPAN_INLINE typename L::V LerpLanes(typename L::V a, typename L::V b, typename L::V wa, typename L::V wb) {
    return L::Shr8(L::Add(L::Add(L::Mul(a, wa), L::Mul(b, wb)), L::Set16(128)));
}

template <class L, KernelBlend B, KernelTest T, bool HasAlpha, bool Turned>
struct BilinearSteps {
    using V = typename L::V;
    static constexpr int kStep = 2 * L::kPixels;

    // Samples, modulates, tests and blends one vector of pixels whose upper
    // texel pairs are at next(), one after the other.
    template <class Next>
    static PGFX_SPAN_INLINE V Pixels(Next& next, std::size_t pitch, V wxRight, V wyLower, V dif, V dst, V alphaRef,
                                     V textureAlpha, V& keep) {
        const V full = L::Set16(256);
        const V wxLeft = L::Sub(full, wxRight);
        V ul, ur, ll, lr;
        L::Rows(next, pitch, ul, ur, ll, lr);
        V up = LerpLanes<L>(ul, ur, wxLeft, wxRight);
        V low = LerpLanes<L>(ll, lr, wxLeft, wxRight);
        V tex = L::Or(LerpLanes<L>(up, low, L::Sub(full, wyLower), wyLower), textureAlpha);

        // Stage 0: colour lanes Mul255, the alpha lane round(2*a*b/255)
        // saturated, which is the doubled product put through the same
        // rounding with 16-bit saturation (exact for every pair of bytes).
        V p = L::Mul(tex, dif);
        p = L::AddSat(p, L::And(p, L::AlphaLanes(-1)));
        V t = L::AddSat(p, L::Set16(128));
        V src = L::Shr8(L::AddSat(t, L::Shr8(t)));

        V sa = L::SplatAlpha(src);
        if constexpr (T == KernelTest::Greater) keep = L::Greater(sa, alphaRef);
        const V max = L::Set16(255);
        V out;
        if constexpr (B == KernelBlend::Replace) out = src;
        else if constexpr (B == KernelBlend::AlphaBlend)
            out = L::Add(Mul255Lanes<L>(src, sa), Mul255Lanes<L>(dst, L::Sub(max, sa)));
        else if constexpr (B == KernelBlend::Additive) out = L::Add(Mul255Lanes<L>(src, sa), dst);
        else out = Mul255Lanes<L>(dst, L::Sub(max, src));
        // The pack saturates each lane at 255; an X8R8G8B8 target stores alpha 255.
        if constexpr (!HasAlpha) out = L::Or(out, L::AlphaLanes(255));
        if constexpr (T == KernelTest::Greater) out = L::Select(keep, out, dst);
        return out;
    }

    static std::uint64_t Run(const BilinearSpan& span, std::uint32_t* dst, int n) {
        constexpr int P = L::kPixels;
        const V dif = [&] {
            alignas(32) std::uint32_t d[2 * P];
            for (int k = 0; k < 2 * P; ++k) d[k] = span.diffuse;
            V a, b;
            L::LoadPixels(d, a, b);
            return a;
        }();
        const V alphaRef = L::Set16(static_cast<int>(span.alphaRef));
        const V textureAlpha = L::AlphaLanes(span.opaqueTexture ? 255 : 0);
        const std::size_t pitch = span.pitch;
        const V sStep = L::SetStep(P * span.ds);
        V sA = L::Coordinates(span.s, span.ds), sB = L::Step64(sA, sStep);
        const V sStep2 = L::SetStep(kStep * span.ds);
        V tA = L::Coordinates(span.t, span.dt), tB = tA, tStep2 = tA;
        V wyA = L::Weights(tA), wyB = wyA;
        const std::uint32_t* const texels = span.texels;
        const std::uint32_t* const rowUpper = texels + static_cast<std::size_t>(span.t >> kAttributeBits) * pitch;
        if constexpr (Turned) {
            tB = L::Step64(tA, L::SetStep(P * span.dt));
            tStep2 = L::SetStep(kStep * span.dt);
        }
        // The texel addresses, pixel by pixel: plain scalar arithmetic that
        // runs beside the vector work.
        const std::int64_t ds = span.ds, dt = span.dt;
        std::int64_t s = span.s, t = span.t;
        auto next = [&]() PGFX_SPAN_LAMBDA {
            const std::size_t ix = static_cast<std::size_t>(s >> kAttributeBits);
            s += ds;
            if constexpr (Turned) {
                const std::size_t iy = static_cast<std::size_t>(t >> kAttributeBits);
                t += dt;
                return texels + iy * pitch + ix;
            } else {
                return rowUpper + ix;
            }
        };
        std::uint64_t drawn = 0;
        // One step of 2 * P pixels at d, of which the first `valid` count.
        auto step = [&](std::uint32_t* d, auto& texelsAt, int valid) PGFX_SPAN_LAMBDA {
            if constexpr (Turned) {
                wyA = L::Weights(tA);
                wyB = L::Weights(tB);
            }
            V dA, dB, keepA = L::Set16(-1), keepB = keepA;
            L::LoadPixels(d, dA, dB);
            V outA = Pixels(texelsAt, pitch, L::Weights(sA), wyA, dif, dA, alphaRef, textureAlpha, keepA);
            V outB = Pixels(texelsAt, pitch, L::Weights(sB), wyB, dif, dB, alphaRef, textureAlpha, keepB);
            L::StorePixels(d, outA, outB);
            if constexpr (T == KernelTest::Greater) drawn += static_cast<std::uint64_t>(L::Count(keepA, keepB, valid));
            else drawn += static_cast<std::uint64_t>(valid);
            sA = L::Step64(sA, sStep2);
            sB = L::Step64(sB, sStep2);
            if constexpr (Turned) {
                tA = L::Step64(tA, tStep2);
                tB = L::Step64(tB, tStep2);
            }
        };
        const int whole = n / kStep * kStep;
        for (int i = 0; i < whole; i += kStep) step(dst + i, next, kStep);
        if (whole < n) {
            // The last few pixels through a copy; the lanes beyond them
            // repeat the last sample's texels, which lie inside the texture.
            const int rest = n - whole;
            alignas(32) std::uint32_t local[kStep] = {};
            for (int k = 0; k < rest; ++k) local[k] = dst[whole + k];
            int left = rest;
            const std::uint32_t* last = nullptr;
            auto nextInside = [&]() PGFX_SPAN_LAMBDA {
                if (left > 0) {
                    --left;
                    last = next();
                }
                return last;
            };
            step(local, nextInside, rest);
            for (int k = 0; k < rest; ++k) dst[whole + k] = local[k];
        }
        return drawn;
    }
};

// The kernel of width L for these states; index with KernelIndex.
template <class L>
BilinearKernel BilinearKernelFor(KernelBlend blend, KernelTest test, bool hasAlpha, bool turned) {
    using K = BilinearKernel;
#define PGFX_KERNEL_ROW(B, T)                                                                                 \
    {BilinearSteps<L, B, T, false, false>::Run, BilinearSteps<L, B, T, false, true>::Run,                   \
     BilinearSteps<L, B, T, true, false>::Run, BilinearSteps<L, B, T, true, true>::Run}
    static const K table[4][2][4] = {
        {PGFX_KERNEL_ROW(KernelBlend::Replace, KernelTest::None), PGFX_KERNEL_ROW(KernelBlend::Replace, KernelTest::Greater)},
        {PGFX_KERNEL_ROW(KernelBlend::AlphaBlend, KernelTest::None),
         PGFX_KERNEL_ROW(KernelBlend::AlphaBlend, KernelTest::Greater)},
        {PGFX_KERNEL_ROW(KernelBlend::Additive, KernelTest::None),
         PGFX_KERNEL_ROW(KernelBlend::Additive, KernelTest::Greater)},
        {PGFX_KERNEL_ROW(KernelBlend::Darken, KernelTest::None), PGFX_KERNEL_ROW(KernelBlend::Darken, KernelTest::Greater)},
    };
#undef PGFX_KERNEL_ROW
    return table[int(blend)][int(test)][(hasAlpha ? 2 : 0) + (turned ? 1 : 0)];
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace

}  // namespace pgfx::sw
