// The particle step of one emitter: the removal of dead particles and the
// step of every live one, one block after the other, each block by the step
// of its kind (particles/particle_block_step.h), its quads written to the
// emitter's vertex buffer.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "display/display.h"
#include "particles/emitters.h"
#include "particles/particle_block_step.h"
#include "particles/particle_step_wide.h"
#include "particles/particle_store.h"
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

// The step a block is tried with first. A usual step that finds its blocks
// not usual after all leaves them as they were, and the next one down is
// tried: the pair, then the first block alone, then the general step.
enum class BlockKind {
    kUsualPair,  // this block and the next, both full, eight lanes wide
    kUsual,      // this block, full, four lanes wide
    kGeneral,    // any block
};

// The removal of dead particles, run for each block just before the block
// is stepped, once. The removal in a block only writes its slots from the
// last live particle, which nothing has stepped yet, so stepping the block
// right after gives what the two passes one after the other give; so does
// the removal in the next block before this one is stepped, when the two
// are stepped together.
struct BlockRemoval {
    ParticleEmitter* emitter;
    bool wanted;
    std::uint32_t done = 0;  // slots below this have had their removal

    void Before(std::uint32_t first) {
        if (!wanted || first < done) return;
        done = first + kParticleLanes;
        // Most blocks hold four living particles, which it leaves as they are.
        const bool full = first + kParticleLanes <= emitter->LiveCount;
        if (!full || _mm_movemask_ps(_mm_cmpgt_ps(_mm_load_ps(emitter->Particles[first / kParticleLanes].Lane[kTimeLeft]),
                                                  _mm_setzero_ps())) != 0xF) {
            RemoveDeadInBlock(emitter, first);
        }
    }
};

// The particle step, optionally preceded by the removal of dead particles
// block by block in the same pass. The buffer is locked once a slot is known
// to stay filled, exactly when the removal leaves particles behind.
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
    const BlockStep general{scalars, (emitter->EmitterFlags & kUseVelocityParticles) != 0,
                            emitter->BlendMode == kBlendDarken};
    const bool usualEmitter = !general.alignToVelocity && !general.premultiplied;
    auto full = [&](std::uint32_t first, std::uint32_t blocks) {
        return first + blocks * kParticleLanes <= emitter->LiveCount;
    };

    BlockRemoval removal{emitter, removeDead};
    // A failed lock gives no vertices: the particles still age and move, so
    // the emitter keeps its pace, and the quad count stays 0. Without
    // vertices every block takes the general step.
    bool locked = false;
    VertexBufferLock lock;
    QuadVertex* vertices = nullptr;
    bool streamed = false;
    std::uint32_t quads = 0;
    for (std::uint32_t first = 0; first < emitter->LiveCount;) {
        removal.Before(first);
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

        BlockKind kind = BlockKind::kGeneral;
        if (usualEmitter && vertices && full(first, 1)) {
            kind = gWideStep && full(first, 2) ? BlockKind::kUsualPair : BlockKind::kUsual;
        }
        std::uint32_t written = 0;
        if (kind == BlockKind::kUsualPair) {
            // The pair needs the next block's removal first, which may leave
            // it short.
            removal.Before(first + kParticleLanes);
            if (full(first, 2)) written = StepUsualBlockPair(block, scalars, out, streamed);
            if (written == 0) kind = BlockKind::kUsual;
        }
        if (kind == BlockKind::kUsual) written = StepUsualBlock(block, scalars, out, streamed);
        if (written != 0) {
            quads += written;
            first += written;
            continue;
        }
        quads += StepGeneralBlock(*block, std::min(kParticleLanes, emitter->LiveCount - first), general, out);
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

}  // namespace pgfx
