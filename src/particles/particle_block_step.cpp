// The step of one block of four particles with SSE2, of either kind
// (particles/particle_block_step.h).
//
// Both steps keep more vectors alive than there are SSE registers. The
// scheduling before register allocation, with an eye on register pressure,
// orders them so that fewer of them are spilled to the stack (GCC leaves
// that pass off on x86 by default).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("schedule-insns", "sched-pressure")
#endif
#include "particles/particle_block_step.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "particles/particle_step_kernel.h"
#include "particles/particle_store.h"
#include "particles/sine_cosine.h"
#include "particles/sine_cosine_lanes.h"
#include "render/renderer.h"

namespace pgfx {

namespace {

constexpr float kHalfTurn = 3.141592654f;

// The blocks start on a cache line, so each row of four values is aligned.
PGFX_ALWAYS_INLINE __m128 Load(const ParticleBlock& b, ParticleField f) { return _mm_load_ps(b.Lane[f]); }
PGFX_ALWAYS_INLINE void Store(ParticleBlock& b, ParticleField f, __m128 v) { _mm_store_ps(b.Lane[f], v); }
PGFX_ALWAYS_INLINE __m128 Select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// All bits set in the first `lanes` lanes.
PGFX_ALWAYS_INLINE __m128 FirstLanes(std::uint32_t lanes) {
    return _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(static_cast<int>(lanes))));
}

// The age fractions of a block and which case of Lerp each lane falls in.
struct Ages {
    __m128 t;
    __m128 inside, atStart, atEnd;  // 0 < t < 1; t = 0; t = 1; none of them: 0
    bool allInside;                 // every live lane strictly inside its life

    Ages(__m128 fraction, int liveBits) : t(fraction) {
        inside = _mm_and_ps(_mm_cmpgt_ps(t, _mm_setzero_ps()), _mm_cmplt_ps(t, _mm_set1_ps(1.0f)));
        allInside = (_mm_movemask_ps(inside) & liveBits) == liveBits;
        atStart = allInside ? _mm_setzero_ps() : _mm_cmpeq_ps(t, _mm_setzero_ps());
        atEnd = allInside ? _mm_setzero_ps() : _mm_cmpeq_ps(t, _mm_set1_ps(1.0f));
    }

    // Lerp(a, b, t) in every lane.
    PGFX_ALWAYS_INLINE __m128 Lerp(__m128 a, __m128 b) const {
        const __m128 between = _mm_sub_ps(a, _mm_mul_ps(_mm_sub_ps(a, b), t));
        if (allInside) return between;
        return _mm_or_ps(_mm_or_ps(_mm_and_ps(inside, between), _mm_and_ps(atStart, a)), _mm_and_ps(atEnd, b));
    }
};

// Sines and cosines of four angles: four at once when all four can be
// reduced, else one at a time by the same arithmetic or the library.
void SinesAndCosines(__m128 angles, __m128& sines, __m128& cosines) {
    if (sine_cosine::AllReducible<Four>(angles)) {
        sine_cosine::SineCosineLanes<Four>(angles, sines, cosines);
        return;
    }
    alignas(16) float a[4], s[4], c[4];
    _mm_store_ps(a, angles);
    for (int lane = 0; lane < 4; ++lane) SineCosine(a[lane], s[lane], c[lane]);
    sines = _mm_load_ps(s);
    cosines = _mm_load_ps(c);
}

}  // namespace

std::uint32_t StepUsualBlock(ParticleBlock* b, const StepScalars& k, QuadVertex* out, bool streamed) {
    const StepSettings<Four> settings(k);
    return streamed ? StepUsualBlocks<Four, QuadStores::kStreamed>(b, settings, out)
                    : StepUsualBlocks<Four, QuadStores::kCached>(b, settings, out);
}

std::uint32_t StepGeneralBlock(ParticleBlock& b, std::uint32_t lanes, const BlockStep& step, QuadVertex* out) {
    const StepSettings<Four> k(step.scalars);
    const bool full = lanes == kParticleLanes;
    const __m128 inRange = FirstLanes(lanes);
    const __m128 oldTimeLeft = Load(b, kTimeLeft);
    const __m128 timeLeft = _mm_sub_ps(oldTimeLeft, k.dt);
    Store(b, kTimeLeft, full ? timeLeft : Select(inRange, timeLeft, oldTimeLeft));
    // A particle not above 0 is skipped: no quad, no other change.
    const __m128 alive = _mm_and_ps(inRange, _mm_cmpgt_ps(timeLeft, _mm_setzero_ps()));
    const int aliveBits = _mm_movemask_ps(alive);
    if (aliveBits == 0) return 0;
    const bool allAlive = aliveBits == 0xF;
    auto keepDead = [&](__m128 updated, __m128 old) PGFX_LAMBDA_INLINE { return allAlive ? updated : Select(alive, updated, old); };

    const __m128 life = Load(b, kLife);
    const Ages ages(_mm_div_ps(_mm_sub_ps(life, timeLeft), life), aliveBits);
    const __m128 velocityX = ages.Lerp(Load(b, kStartVelocityX), Load(b, kEndVelocityX));
    const __m128 velocityY = ages.Lerp(Load(b, kStartVelocityY), Load(b, kEndVelocityY));

    __m128 angle = Load(b, kAngle);
    if (step.alignToVelocity) {
        // The quad's top edge faces the way the particle moves; rare enough
        // to stay one lane at a time.
        alignas(16) float vx[4], vy[4], turned[4];
        _mm_store_ps(vx, velocityX);
        _mm_store_ps(vy, velocityY);
        _mm_store_ps(turned, angle);
        for (int lane = 0; lane < 4; ++lane) {
            if (!(aliveBits >> lane & 1)) continue;
            turned[lane] = kHalfTurn - std::atan2(10.0f * (vx[lane] + step.scalars.forceX),
                                                 10.0f * (vy[lane] + step.scalars.forceY));
        }
        angle = _mm_load_ps(turned);
    } else {
        angle = keepDead(_mm_add_ps(angle, _mm_mul_ps(Load(b, kRotationSpeed), k.dt)), angle);
    }
    Store(b, kAngle, angle);
    const __m128 oldX = Load(b, kPositionX), oldY = Load(b, kPositionY);
    const __m128 positionX = keepDead(_mm_add_ps(oldX, _mm_mul_ps(_mm_add_ps(velocityX, k.forceX), k.dt)), oldX);
    const __m128 positionY = keepDead(_mm_add_ps(oldY, _mm_mul_ps(_mm_add_ps(velocityY, k.forceY), k.dt)), oldY);
    Store(b, kPositionX, positionX);
    Store(b, kPositionY, positionY);
    if (!out) return 0;

    const __m128i colours =
        PackColours<Four>(ages.Lerp(Load(b, kStartR), Load(b, kEndR)), ages.Lerp(Load(b, kStartG), Load(b, kEndG)),
                    ages.Lerp(Load(b, kStartB), Load(b, kEndB)), ages.Lerp(Load(b, kStartA), Load(b, kEndA)),
                    step.premultiplied);

    // Corners around the centre: top-left, top-right, bottom-left,
    // bottom-right. -W/2 is exact as -(W * 0.5).
    const __m128 width = ages.Lerp(Load(b, kStartWidth), Load(b, kEndWidth));
    const __m128 height = ages.Lerp(Load(b, kStartHeight), Load(b, kEndHeight));
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 left = _mm_xor_ps(_mm_mul_ps(width, _mm_set1_ps(0.5f)), sign);
    const __m128 top = _mm_xor_ps(_mm_mul_ps(height, _mm_set1_ps(0.5f)), sign);
    const __m128 right = _mm_add_ps(left, width);
    const __m128 bottom = _mm_add_ps(top, height);

    // With all four alive, the quads go straight to `out`; otherwise to a
    // scratch block from which the live ones are copied, packed.
    QuadVertex scratch[16];
    QuadVertex* quads = allAlive ? out : scratch;
    __m128 cornerX[4], cornerY[4];
    auto corner = [&](int index, __m128 x, __m128 y) PGFX_LAMBDA_INLINE {
        cornerX[index] = _mm_mul_ps(_mm_add_ps(_mm_add_ps(positionX, x), k.scrollX), k.scaleX);
        cornerY[index] = _mm_mul_ps(_mm_add_ps(_mm_add_ps(positionY, y), k.scrollY), k.scaleY);
    };

    // Only a particle whose angle is not exactly 0 is turned (NaN is).
    const __m128 turned = _mm_cmpneq_ps(angle, _mm_setzero_ps());
    const int turnedBits = _mm_movemask_ps(turned) & aliveBits;
    if (turnedBits == 0) {
        corner(0, left, top);
        corner(1, right, top);
        corner(2, left, bottom);
        corner(3, right, bottom);
    } else {
        __m128 s, c;
        SinesAndCosines(angle, s, c);
        // (x, y) becomes (x k - y s, x s + y k): clockwise on screen for a
        // positive angle, as y grows downward. Each product serves two corners.
        const bool allTurned = turnedBits == aliveBits;
        auto turn = [&](int index, __m128 x, __m128 y, __m128 xk, __m128 ys, __m128 xs, __m128 yk) PGFX_LAMBDA_INLINE {
            const __m128 tx = _mm_sub_ps(xk, ys), ty = _mm_add_ps(xs, yk);
            if (allTurned) {
                corner(index, tx, ty);
            } else {
                corner(index, Select(turned, tx, x), Select(turned, ty, y));
            }
        };
        const __m128 leftK = _mm_mul_ps(left, c), rightK = _mm_mul_ps(right, c);
        const __m128 leftS = _mm_mul_ps(left, s), rightS = _mm_mul_ps(right, s);
        const __m128 topK = _mm_mul_ps(top, c), topS = _mm_mul_ps(top, s);
        turn(0, left, top, leftK, topS, leftS, topK);
        turn(1, right, top, rightK, topS, rightS, topK);
        const __m128 bottomK = _mm_mul_ps(bottom, c), bottomS = _mm_mul_ps(bottom, s);
        turn(2, left, bottom, leftK, bottomS, leftS, bottomK);
        turn(3, right, bottom, rightK, bottomS, rightS, bottomK);
    }
    WriteQuads<QuadStores::kCached>(quads, cornerX, cornerY, colours);
    if (allAlive) return 4;

    std::uint32_t written = 0;
    for (int lane = 0; lane < 4; ++lane) {
        if (!(aliveBits >> lane & 1)) continue;
        std::copy_n(scratch + 4 * lane, 4, out + 4 * written);
        ++written;
    }
    return written;
}

}  // namespace pgfx
