// Vectors of particle values, one particle per lane, for the arithmetic of
// the particle step written once for two widths: Four (SSE2, one block of
// particles) and, in a translation unit compiled for AVX2, Eight (two
// neighbouring blocks, the first in the low half). Lane by lane both perform
// the same single and double precision operations, so they give the same
// bits. Neither contracts a product and a sum into one rounding: nothing is
// compiled for FMA.
//
// Everything here has internal linkage: each translation unit keeps its own
// copies, compiled for its own instruction set, and the linker can never
// hand AVX2 code to a caller on a processor without it.
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

#include "particles/particle_store.h"

// The step's helpers take and give several vectors; left to itself the
// compiler calls some of them, passing the vectors through memory.
#define PGFX_ALWAYS_INLINE inline __attribute__((always_inline))
#define PGFX_LAMBDA_INLINE __attribute__((always_inline))

namespace pgfx {
namespace {

struct Four {
    using F = __m128;   // four floats
    using I = __m128i;  // four 32-bit integers
    using D = __m128d;  // two doubles: half of the lanes
    static constexpr std::uint32_t kLanes = 4;
    static constexpr int kAllLanes = 0xF;

    static PGFX_ALWAYS_INLINE F Load(const ParticleBlock* b, ParticleField f) { return _mm_load_ps(b->Lane[f]); }
    static PGFX_ALWAYS_INLINE void Store(ParticleBlock* b, ParticleField f, F v) { _mm_store_ps(b->Lane[f], v); }

    static PGFX_ALWAYS_INLINE F Set(float v) { return _mm_set1_ps(v); }
    static PGFX_ALWAYS_INLINE F Zero() { return _mm_setzero_ps(); }
    static PGFX_ALWAYS_INLINE F Add(F a, F b) { return _mm_add_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Div(F a, F b) { return _mm_div_ps(a, b); }
    static PGFX_ALWAYS_INLINE F And(F a, F b) { return _mm_and_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Or(F a, F b) { return _mm_or_ps(a, b); }
    static PGFX_ALWAYS_INLINE F AndNot(F a, F b) { return _mm_andnot_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Xor(F a, F b) { return _mm_xor_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Less(F a, F b) { return _mm_cmplt_ps(a, b); }
    static PGFX_ALWAYS_INLINE F NotEqual(F a, F b) { return _mm_cmpneq_ps(a, b); }
    static PGFX_ALWAYS_INLINE int Bits(F mask) { return _mm_movemask_ps(mask); }
    // The four lanes of block `index` (0 only).
    static PGFX_ALWAYS_INLINE __m128 Block(F v, std::uint32_t) { return v; }
    static PGFX_ALWAYS_INLINE __m128i Block(I v, std::uint32_t) { return v; }

    static PGFX_ALWAYS_INLINE I Truncate(F v) { return _mm_cvttps_epi32(v); }
    static PGFX_ALWAYS_INLINE I SetInt(int v) { return _mm_set1_epi32(v); }
    static PGFX_ALWAYS_INLINE I IntAnd(I a, I b) { return _mm_and_si128(a, b); }
    static PGFX_ALWAYS_INLINE I IntOr(I a, I b) { return _mm_or_si128(a, b); }
    static PGFX_ALWAYS_INLINE I IntAdd(I a, I b) { return _mm_add_epi32(a, b); }
    static PGFX_ALWAYS_INLINE I IntEqual(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    template <int kBits>
    static PGFX_ALWAYS_INLINE I ShiftLeft(I v) {
        return _mm_slli_epi32(v, kBits);
    }
    static PGFX_ALWAYS_INLINE F AsFloats(I v) { return _mm_castsi128_ps(v); }
    static PGFX_ALWAYS_INLINE I AsInts(F v) { return _mm_castps_si128(v); }

    // Double precision for half of the lanes at a time.
    static PGFX_ALWAYS_INLINE D LowToDouble(F v) { return _mm_cvtps_pd(v); }
    static PGFX_ALWAYS_INLINE D HighToDouble(F v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }
    static PGFX_ALWAYS_INLINE F FromDoubles(D low, D high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
    static PGFX_ALWAYS_INLINE D SetDouble(double v) { return _mm_set1_pd(v); }
    static PGFX_ALWAYS_INLINE D Add(D a, D b) { return _mm_add_pd(a, b); }
    static PGFX_ALWAYS_INLINE D Sub(D a, D b) { return _mm_sub_pd(a, b); }
    static PGFX_ALWAYS_INLINE D Mul(D a, D b) { return _mm_mul_pd(a, b); }
    // The low 32 bits of each double's pattern, in lane order.
    static PGFX_ALWAYS_INLINE I LowWords(D low, D high) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
    }
};

#if defined(__AVX2__)
struct Eight {
    using F = __m256;
    using I = __m256i;
    using D = __m256d;  // four doubles: half of the lanes
    static constexpr std::uint32_t kLanes = 8;
    static constexpr int kAllLanes = 0xFF;

    // Block b in the low half, block b + 1 in the high half.
    static PGFX_ALWAYS_INLINE F Load(const ParticleBlock* b, ParticleField f) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(b[0].Lane[f])), _mm_load_ps(b[1].Lane[f]), 1);
    }
    static PGFX_ALWAYS_INLINE void Store(ParticleBlock* b, ParticleField f, F v) {
        _mm_store_ps(b[0].Lane[f], _mm256_castps256_ps128(v));
        _mm_store_ps(b[1].Lane[f], _mm256_extractf128_ps(v, 1));
    }

    static PGFX_ALWAYS_INLINE F Set(float v) { return _mm256_set1_ps(v); }
    static PGFX_ALWAYS_INLINE F Zero() { return _mm256_setzero_ps(); }
    static PGFX_ALWAYS_INLINE F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Div(F a, F b) { return _mm256_div_ps(a, b); }
    static PGFX_ALWAYS_INLINE F And(F a, F b) { return _mm256_and_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Or(F a, F b) { return _mm256_or_ps(a, b); }
    static PGFX_ALWAYS_INLINE F AndNot(F a, F b) { return _mm256_andnot_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Xor(F a, F b) { return _mm256_xor_ps(a, b); }
    static PGFX_ALWAYS_INLINE F Greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static PGFX_ALWAYS_INLINE F Less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static PGFX_ALWAYS_INLINE F NotEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static PGFX_ALWAYS_INLINE int Bits(F mask) { return _mm256_movemask_ps(mask); }
    // The four lanes of block `index`: the low half for 0, the high for 1.
    static PGFX_ALWAYS_INLINE __m128 Block(F v, std::uint32_t index) {
        return index == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1);
    }
    static PGFX_ALWAYS_INLINE __m128i Block(I v, std::uint32_t index) {
        return index == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
    }

    static PGFX_ALWAYS_INLINE I Truncate(F v) { return _mm256_cvttps_epi32(v); }
    static PGFX_ALWAYS_INLINE I SetInt(int v) { return _mm256_set1_epi32(v); }
    static PGFX_ALWAYS_INLINE I IntAnd(I a, I b) { return _mm256_and_si256(a, b); }
    static PGFX_ALWAYS_INLINE I IntOr(I a, I b) { return _mm256_or_si256(a, b); }
    static PGFX_ALWAYS_INLINE I IntAdd(I a, I b) { return _mm256_add_epi32(a, b); }
    static PGFX_ALWAYS_INLINE I IntEqual(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    template <int kBits>
    static PGFX_ALWAYS_INLINE I ShiftLeft(I v) {
        return _mm256_slli_epi32(v, kBits);
    }
    static PGFX_ALWAYS_INLINE F AsFloats(I v) { return _mm256_castsi256_ps(v); }
    static PGFX_ALWAYS_INLINE I AsInts(F v) { return _mm256_castps_si256(v); }

    static PGFX_ALWAYS_INLINE D LowToDouble(F v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
    static PGFX_ALWAYS_INLINE D HighToDouble(F v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
    static PGFX_ALWAYS_INLINE F FromDoubles(D low, D high) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
    }
    static PGFX_ALWAYS_INLINE D SetDouble(double v) { return _mm256_set1_pd(v); }
    static PGFX_ALWAYS_INLINE D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static PGFX_ALWAYS_INLINE D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static PGFX_ALWAYS_INLINE D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static PGFX_ALWAYS_INLINE I LowWords(D low, D high) {
        // Words 0 and 2 of each half: lanes 0, 1, 4, 5 | 2, 3, 6, 7, which
        // the 64-bit permutation puts in order.
        const __m256 words = _mm256_shuffle_ps(_mm256_castpd_ps(low), _mm256_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
        return _mm256_castpd_si256(_mm256_permute4x64_pd(_mm256_castps_pd(words), _MM_SHUFFLE(3, 1, 2, 0)));
    }
};
#endif

}  // namespace
}  // namespace pgfx
