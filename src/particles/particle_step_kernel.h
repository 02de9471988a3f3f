// The particle step's arithmetic on full vectors of particles, written once
// over the lane width (particles/lanes.h): the colour packing, the step of
// usual blocks (particles/particle_block_step.h says which blocks are) and
// the quad writer, which takes a block of four at a time.
// particle_block_step.cpp takes it four lanes wide with SSE2, for the usual
// and the general block, particle_step_wide.cpp eight lanes wide with AVX2.
// A usual block's step is one straight run of code, without the branches of
// the general block's, and gives the same bits as it.
#pragma once

#include <cstdint>

#include "particles/lanes.h"
#include "particles/particle_block_step.h"
#include "particles/particle_store.h"
#include "particles/sine_cosine_lanes.h"
#include "render/renderer.h"

namespace pgfx {
namespace {

// How a block's quads reach memory. The vertex buffer is written, never
// read, by the step, so its quads go out with streaming stores that bypass
// the cache: no line of it is read first only to be overwritten whole. A
// buffer that is not 16-byte aligned, and the step's scratch block, take
// ordinary stores.
enum class QuadStores { kStreamed, kCached };

// The emitter's and the view's values in every lane.
template <class L>
struct StepSettings {
    typename L::F dt, forceX, forceY, scrollX, scrollY, scaleX, scaleY;

    explicit StepSettings(const StepScalars& k)
        : dt(L::Set(k.dt)),
          forceX(L::Set(k.forceX)),
          forceY(L::Set(k.forceY)),
          scrollX(L::Set(k.scrollX)),
          scrollY(L::Set(k.scrollY)),
          scaleX(L::Set(k.scaleX)),
          scaleY(L::Set(k.scaleY)) {}
};

// The vertex colours: A8R8G8B8 of the truncated channels, each cut to its
// low 8 bits. Darkening (`premultiplied`) scales the colour by its alpha and
// draws it opaque.
template <class L>
PGFX_ALWAYS_INLINE typename L::I PackColours(typename L::F r, typename L::F g, typename L::F b, typename L::F a,
                                             bool premultiplied) {
    typename L::I alpha;
    if (premultiplied) {
        const typename L::F scale = L::Div(a, L::Set(255.0f));
        r = L::Mul(r, scale);
        g = L::Mul(g, scale);
        b = L::Mul(b, scale);
        alpha = L::SetInt(255);
    } else {
        alpha = L::Truncate(a);
    }
    const typename L::I low = L::SetInt(255);
    typename L::I colour = L::template ShiftLeft<24>(L::IntAnd(alpha, low));
    colour = L::IntOr(colour, L::template ShiftLeft<16>(L::IntAnd(L::Truncate(r), low)));
    colour = L::IntOr(colour, L::template ShiftLeft<8>(L::IntAnd(L::Truncate(g), low)));
    return L::IntOr(colour, L::IntAnd(L::Truncate(b), low));
}

// Writes the quads of a block's four lanes whole, from quads[0]: the
// corners' x and y (top-left, top-right, bottom-left, bottom-right), z 0,
// rhw 1, the colour and the fixed texture coordinates. Four quads are 448
// bytes, 28 rows of four floats; row k of each quad is a 4x4 transpose of
// the lane vectors of floats 4k to 4k+3, most of them constants.
template <QuadStores kStores>
PGFX_ALWAYS_INLINE void WriteQuads(QuadVertex* quads, const __m128 (&x)[4], const __m128 (&y)[4], __m128i colours) {
    static_assert(sizeof(QuadVertex) == 28 && kQuadBytes == 112);
    float* const rows = &quads[0].x;
    auto put = [](float* at, __m128 row) PGFX_LAMBDA_INLINE {
        if constexpr (kStores == QuadStores::kStreamed) {
            _mm_stream_ps(at, row);
        } else {
            _mm_storeu_ps(at, row);
        }
    };
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 zeroOne = _mm_setr_ps(0.0f, 1.0f, 0.0f, 1.0f);
    const __m128 oneZero = _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f);
    const __m128 colour = _mm_castsi128_ps(colours);
    // Row k of the four quads from the lane vectors a, b, c, d of its
    // floats, given as unpacklo(a, b), unpacklo(c, d), unpackhi(a, b) and
    // unpackhi(c, d).
    auto row = [&](int k, __m128 ab01, __m128 cd01, __m128 ab23, __m128 cd23) PGFX_LAMBDA_INLINE {
        put(rows + 4 * k, _mm_movelh_ps(ab01, cd01));
        put(rows + 28 + 4 * k, _mm_movehl_ps(cd01, ab01));
        put(rows + 56 + 4 * k, _mm_movelh_ps(ab23, cd23));
        put(rows + 84 + 4 * k, _mm_movehl_ps(cd23, ab23));
    };
    auto low = [](__m128 a, __m128 b) PGFX_LAMBDA_INLINE { return _mm_unpacklo_ps(a, b); };
    auto high = [](__m128 a, __m128 b) PGFX_LAMBDA_INLINE { return _mm_unpackhi_ps(a, b); };
    const __m128 colourZero01 = low(colour, zero), colourZero23 = high(colour, zero);
    const __m128 oneColour01 = low(one, colour), oneColour23 = high(one, colour);
    row(0, low(x[0], y[0]), zeroOne, high(x[0], y[0]), zeroOne);                // x0 y0 z rhw
    row(1, colourZero01, low(zero, x[1]), colourZero23, high(zero, x[1]));      // colour u0 v0 x1
    row(2, low(y[1], zero), oneColour01, high(y[1], zero), oneColour23);        // y1 z rhw colour
    row(3, oneZero, low(x[2], y[2]), oneZero, high(x[2], y[2]));                // u1 v1 x2 y2
    row(4, zeroOne, colourZero01, zeroOne, colourZero23);                       // z rhw colour u2
    row(5, low(one, x[3]), low(y[3], zero), high(one, x[3]), high(y[3], zero));  // v2 x3 y3 z
    row(6, oneColour01, one, oneColour23, one);                                 // rhw colour u3 v3
}

// The quads of every block in a vector of lanes, one block after the other:
// a streamed block fills its seven cache lines at a time, which keeps the
// processor's write-combining buffers from running out.
template <class L, QuadStores kStores>
PGFX_ALWAYS_INLINE void WriteBlockQuads(QuadVertex* out, const typename L::F (&x)[4], const typename L::F (&y)[4],
                                        typename L::I colours) {
    for (std::uint32_t block = 0; block < L::kLanes / 4; ++block) {
        const __m128 blockX[4] = {L::Block(x[0], block), L::Block(x[1], block), L::Block(x[2], block),
                                  L::Block(x[3], block)};
        const __m128 blockY[4] = {L::Block(y[0], block), L::Block(y[1], block), L::Block(y[2], block),
                                  L::Block(y[3], block)};
        WriteQuads<kStores>(out + 16 * block, blockX, blockY, L::Block(colours, block));
    }
}

// Steps the usual block(s) at `b` and writes their quads to `out`; returns
// the number of quads written. Nothing is stored until the lanes are known
// to be usual; otherwise 0 is returned and the block is left as it was.
template <class L, QuadStores kStores>
PGFX_ALWAYS_INLINE std::uint32_t StepUsualBlocks(ParticleBlock* b, const StepSettings<L>& k, QuadVertex* out) {
    using F = typename L::F;
    const F timeLeft = L::Sub(L::Load(b, kTimeLeft), k.dt);
    const F life = L::Load(b, kLife);
    const F t = L::Div(L::Sub(life, timeLeft), life);
    const F alive = L::Greater(timeLeft, L::Zero());
    const F inside = L::And(L::Greater(t, L::Zero()), L::Less(t, L::Set(1.0f)));
    const F angle = L::Add(L::Load(b, kAngle), L::Mul(L::Load(b, kRotationSpeed), k.dt));
    const F turned = L::NotEqual(angle, L::Zero());
    const F reducible = L::Less(L::AndNot(L::Set(-0.0f), angle), L::Set(sine_cosine::kReducibleLimit));
    if (L::Bits(L::And(L::And(alive, inside), L::And(turned, reducible))) != L::kAllLanes) return 0;
    // Lerp(a, b, t) for a particle strictly inside its life.
    auto lerp = [&](ParticleField from, ParticleField to) PGFX_LAMBDA_INLINE {
        const F a = L::Load(b, from);
        return L::Sub(a, L::Mul(L::Sub(a, L::Load(b, to)), t));
    };

    L::Store(b, kTimeLeft, timeLeft);
    L::Store(b, kAngle, angle);
    const F positionX =
        L::Add(L::Load(b, kPositionX), L::Mul(L::Add(lerp(kStartVelocityX, kEndVelocityX), k.forceX), k.dt));
    const F positionY =
        L::Add(L::Load(b, kPositionY), L::Mul(L::Add(lerp(kStartVelocityY, kEndVelocityY), k.forceY), k.dt));
    L::Store(b, kPositionX, positionX);
    L::Store(b, kPositionY, positionY);

    const typename L::I colours =
        PackColours<L>(lerp(kStartR, kEndR), lerp(kStartG, kEndG), lerp(kStartB, kEndB), lerp(kStartA, kEndA), false);

    // Corners around the centre; -W/2 is exact as -(W * 0.5).
    const F width = lerp(kStartWidth, kEndWidth);
    const F height = lerp(kStartHeight, kEndHeight);
    const F sign = L::Set(-0.0f);
    const F left = L::Xor(L::Mul(width, L::Set(0.5f)), sign);
    const F top = L::Xor(L::Mul(height, L::Set(0.5f)), sign);
    const F right = L::Add(left, width);
    const F bottom = L::Add(top, height);

    F s, c;
    sine_cosine::SineCosineLanes<L>(angle, s, c);
    // (x, y) becomes (x c - y s, x s + y c): clockwise on screen for a
    // positive angle, as y grows downward. Each product serves two corners.
    F cornerX[4], cornerY[4];
    auto corner = [&](int index, F xc, F ys, F xs, F yc) PGFX_LAMBDA_INLINE {
        cornerX[index] = L::Mul(L::Add(L::Add(positionX, L::Sub(xc, ys)), k.scrollX), k.scaleX);
        cornerY[index] = L::Mul(L::Add(L::Add(positionY, L::Add(xs, yc)), k.scrollY), k.scaleY);
    };
    const F leftC = L::Mul(left, c), rightC = L::Mul(right, c);
    const F leftS = L::Mul(left, s), rightS = L::Mul(right, s);
    const F topC = L::Mul(top, c), topS = L::Mul(top, s);
    corner(0, leftC, topS, leftS, topC);
    corner(1, rightC, topS, rightS, topC);
    const F bottomC = L::Mul(bottom, c), bottomS = L::Mul(bottom, s);
    corner(2, leftC, bottomS, leftS, bottomC);
    corner(3, rightC, bottomS, rightS, bottomC);
    WriteBlockQuads<L, kStores>(out, cornerX, cornerY, colours);
    return L::kLanes;
}

}  // namespace
}  // namespace pgfx
