// The particle step of one emitter (ageing, interpolation over the life,
// turning, moving and the quad of every live particle) and Evolve, which runs
// an emitter ahead in fixed steps without building quads.
//
// The step works on a block of four particles at a time (the layout of
// particles/particle_store.h) with SSE2, lane by lane the same single
// precision operations as the formulas, so every value is the one that one
// particle at a time would give. Lanes past the live count, and particles
// that die in the step, are computed but masked off: nothing of theirs is
// stored but the ageing of a particle in range, and they get no quad. Blocks
// of the usual kind take the straight code of particles/particle_step_kernel.h,
// two at a time where the processor has AVX2.
// The block step keeps more vectors alive than there are SSE registers. The
// scheduling before register allocation, with an eye on register pressure,
// orders it so that fewer of them are spilled to the stack (GCC leaves that
// pass off on x86 by default).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("schedule-insns", "sched-pressure")
#endif
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "particles/emitters.h"
#include "particles/particle_step_kernel.h"
#include "particles/particle_step_wide.h"
#include "particles/particle_store.h"
#include "particles/sine_cosine.h"
#include "particles/sine_cosine_lanes.h"
#include "render/buffer_lock.h"
#include "render/particle_buffer.h"
#include "render/renderer.h"

namespace pgfx {

namespace {

// True when this processor and operating system run AVX2 code. Asked for
// while static objects are made, perhaps before the run-time library has
// looked at the processor itself.
bool WideParticleStepAvailable() {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Two usual blocks at a time where AVX2 runs (tests may turn it off).
bool gWideStep = WideParticleStepAvailable();

constexpr float kEvolveStep = 0.1f;  // seconds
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

// What the step of one emitter needs besides the particles.
struct EmitterStep {
    StepScalars scalars;
    StepSettings<Four> lanes;
    bool alignToVelocity;
    bool premultiplied;  // darkening: the colour scaled by its alpha, drawn opaque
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

// Steps the first `lanes` particles of a block and, when `out` is there,
// writes the quads of those still alive to it, packed. Returns the number
// of quads written.
std::uint32_t StepBlock(ParticleBlock& b, std::uint32_t lanes, const EmitterStep& step, QuadVertex* out) {
    const StepSettings<Four>& k = step.lanes;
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

// The particle step, optionally preceded by the removal of dead particles
// block by block in the same pass. The removal in a block only writes its
// slots from the last live particle, which nothing has stepped yet, so
// stepping the block right after gives what the two passes one after the
// other give; so does the removal in the next block before this one is
// stepped, when the two are stepped together. The buffer is locked once a
// slot is known to stay filled, exactly when the removal leaves particles
// behind.
void StepParticles(ParticleEmitter* emitter, float dt, bool removeDead) {
    ParticleBuffer* buffer = emitter->Buffer;
    if (buffer) buffer->QuadCount = 0;
    if (emitter->LiveCount == 0) return;

    const DisplayGeometry& view = gDisplay;
    const StepScalars scalars{dt,
                              emitter->ForceX,
                              emitter->ForceY,
                              view.ScrollOffsetX,
                              view.ScrollOffsetY,
                              view.EmitterScaleX,
                              view.EmitterScaleY};
    const EmitterStep step{scalars, StepSettings<Four>(scalars), (emitter->EmitterFlags & kUseVelocityParticles) != 0,
                           emitter->BlendMode == kBlendDarken};
    const bool usual = !step.alignToVelocity && !step.premultiplied;

    // Each block's removal runs once, before the block is stepped; most
    // blocks hold four living particles, which it leaves as they are.
    std::uint32_t prepared = 0;  // slots below this have had their removal
    auto prepare = [&](std::uint32_t first) {
        if (!removeDead || first < prepared) return;
        prepared = first + kParticleLanes;
        if (first + kParticleLanes > emitter->LiveCount ||
            _mm_movemask_ps(_mm_cmpgt_ps(Load(emitter->Particles[first / kParticleLanes], kTimeLeft),
                                         _mm_setzero_ps())) != 0xF) {
            RemoveDeadInBlock(emitter, first);
        }
    };
    auto full = [&](std::uint32_t first, std::uint32_t blocks) {
        return first + blocks * kParticleLanes <= emitter->LiveCount;
    };

    // A failed lock gives no vertices: the particles still age and move, so
    // the emitter keeps its pace, and the quad count stays 0.
    bool locked = false;
    VertexBufferLock lock;
    QuadVertex* vertices = nullptr;
    bool streamed = false;
    std::uint32_t quads = 0;
    for (std::uint32_t first = 0; first < emitter->LiveCount;) {
        prepare(first);
        if (first >= emitter->LiveCount) break;
        if (!locked) {
            locked = true;
            vertices = static_cast<QuadVertex*>(
                lock.Lock(buffer ? buffer->VertexBuffer : nullptr, 0, 0, D3DLOCK_DISCARD));
            // Quads are 112 bytes, so in an aligned buffer every quad is.
            streamed = vertices && (reinterpret_cast<std::uintptr_t>(vertices) & 15) == 0;
        }
        ParticleBlock* block = emitter->Particles + first / kParticleLanes;
        QuadVertex* out = vertices ? vertices + 4 * quads : nullptr;
        std::uint32_t written = 0;
        if (usual && vertices && gWideStep && full(first, 2)) {
            prepare(first + kParticleLanes);
            if (full(first, 2)) written = StepUsualBlockPair(block, scalars, out, streamed);
        }
        if (written == 0 && usual && vertices && full(first, 1)) {
            written = streamed ? StepUsualBlocks<Four, QuadStores::kStreamed>(block, step.lanes, out)
                               : StepUsualBlocks<Four, QuadStores::kCached>(block, step.lanes, out);
        }
        if (written != 0) {
            quads += written;
            first += written;
            continue;
        }
        quads += StepBlock(*block, std::min(kParticleLanes, emitter->LiveCount - first), step, out);
        first += kParticleLanes;
    }
    // Streamed stores are weakly ordered: all of them land before the unlock.
    if (streamed) _mm_sfence();
    lock.Unlock();
    if (buffer) buffer->QuadCount = quads;
}

}  // namespace

bool SetWideParticleStep(bool wanted) {
    gWideStep = wanted && WideParticleStepAvailable();
    return gWideStep;
}

void UpdateParticles(ParticleEmitter* emitter, float dt) {
    if (!gEmitters.Ready || !emitter) return;
    StepParticles(emitter, dt, false);
}

void RemoveDeadAndUpdateParticles(ParticleEmitter* emitter, float dt) {
    if (!gEmitters.Ready || !emitter) return;
    StepParticles(emitter, dt, true);
}

void AdvanceParticles(ParticleEmitter* emitter, float dt) {
    if (!gEmitters.Ready || !emitter) return;
    if (emitter->Buffer) emitter->Buffer->QuadCount = 0;
    const bool alignToVelocity = (emitter->EmitterFlags & kUseVelocityParticles) != 0;
    ParticleBlock* blocks = emitter->Particles;
    for (std::uint32_t i = 0; i < emitter->LiveCount; ++i) {
        auto value = [&](ParticleField f) -> float& { return ParticleValue(blocks, i, f); };
        float& timeLeft = value(kTimeLeft);
        timeLeft -= dt;
        if (!(timeLeft > 0.0f)) continue;
        const float t = (value(kLife) - timeLeft) / value(kLife);
        const float velocityX = Lerp(value(kStartVelocityX), value(kEndVelocityX), t);
        const float velocityY = Lerp(value(kStartVelocityY), value(kEndVelocityY), t);
        if (!alignToVelocity) value(kAngle) += value(kRotationSpeed) * dt;
        value(kPositionX) += (velocityX + emitter->ForceX) * dt;
        value(kPositionY) += (velocityY + emitter->ForceY) * dt;
    }
}

namespace {

// Today's Evolve: whole steps of 0.1 s while time is left, the emissions
// due over the whole time spread evenly over the steps.
void EvolveInSteps(ParticleEmitter* emitter, float seconds) {
    float timeLeft = seconds;
    const std::uint32_t steps = TruncatedCount(timeLeft / kEvolveStep);
    const std::uint32_t total = TruncatedCount(emitter->EmittionRate * timeLeft);
    // With no whole step (0 < time < 0.1) nothing is emitted.
    const float share = steps != 0 ? static_cast<float>(total) / static_cast<float>(steps) : 0.0f;
    float carry = 0.0f;
    while (timeLeft > 0.0f) {
        const float next = timeLeft - kEvolveStep;
        // A time so large that a step no longer changes it would never run out.
        if (next == timeLeft) break;
        timeLeft = next;
        carry += share;
        std::uint32_t emissions = 0;
        if (carry > 1.0f) {
            emissions = TruncatedCount(carry);
            carry -= static_cast<float>(emissions);
        }
        EmitRepeatedly(emitter, emissions);
        RemoveDeadParticles(emitter);
        AdvanceParticles(emitter, kEvolveStep);
    }
}

// Moves the particles still alive to the front, in their order, and drops
// the rest: all of them at once, where the removal of a frame step leaves a
// dead particle moved into a slot for the next one.
void KeepLiveParticles(ParticleEmitter* emitter) {
    std::uint32_t kept = 0;
    for (std::uint32_t slot = 0; slot < emitter->LiveCount; ++slot) {
        if (!(ParticleValue(emitter->Particles, slot, kTimeLeft) > 0.0f)) continue;
        if (slot != kept) CopyParticle(emitter->Particles, slot, kept);
        ++kept;
    }
    emitter->LiveCount = kept;
}

}  // namespace

float EvolveHorizon(const ParticleEmitter* emitter) {
    // The longest life a new particle can draw: the larger end of the range
    // (a negative deviation puts the base on top); NaN and lives of 0 or
    // less count as nothing.
    float longest = 0.0f;
    for (float life : {emitter->ParticleLife.Base, emitter->ParticleLife.Max}) {
        if (life > longest) longest = life;
    }
    return std::clamp(longest, kEvolveShortestHorizon, kEvolveLongestHorizon);
}

void EvolveEmitter(ParticleEmitter* emitter, float seconds) {
    if (!gEmitters.Ready || !emitter) return;
    if (!(emitter->EmitterFlags & kProcessWhenOffScreen) && IsEmitterOffScreen(emitter, false)) return;

    // A particle born more than its emitter's longest life before the end of
    // the time is gone by then, so only the last stretch of a long time can
    // leave a particle that shows: the start of a time beyond the horizon is
    // skipped. The particles already there age (and move) through the
    // skipped part at once, nothing is emitted and no random number is
    // taken; then the last horizon's worth runs step by step, exactly as a
    // time of the horizon itself does. Times up to the horizon run as they
    // always have.
    const float horizon = EvolveHorizon(emitter);
    if (seconds > horizon) {
        AdvanceParticles(emitter, seconds - horizon);
        KeepLiveParticles(emitter);
        seconds = horizon;
    }
    EvolveInSteps(emitter, seconds);
}

}  // namespace pgfx
