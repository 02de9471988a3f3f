// Benchmarks of the particle step: UpdateEmitters over 100 emitters of 1000
// live, turning, coloured particles, beside a plain loop that writes the same
// vertex bytes (every field of the same quads in the same vertex buffers),
// so that the step's cost can be read as a multiple of the cost of merely
// writing its output. items_per_second counts particles; the program's main
// (bench_main.cpp) prints the multiple.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdint>

#include "d3d9/software_device.h"
#include "display/display.h"
#include "particles/emitters.h"
#include "particles/particle_step_wide.h"
#include "particles/particle_store.h"
#include "plugin/script_functions.h"
#include "render/particle_buffer.h"
#include "render/renderer.h"
#include "support/float_bits.h"
#include "support/linked_list.h"
#include "support/random.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;

constexpr int kEmitters = 100;
constexpr int kParticlesPerEmitter = 1000;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// A quad whose four corners sit at (x, y), written field by field with the
// texture coordinates of its corners.
inline void PlainQuad(QuadVertex* quad, float x, float y, std::uint32_t colour) {
    constexpr float kCornerU[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    constexpr float kCornerV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (std::uint32_t corner = 0; corner < 4; ++corner) {
        QuadVertex& v = quad[corner];
        v.x = x;
        v.y = y;
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.diffuse = colour;
        v.u = kCornerU[corner];
        v.v = kCornerV[corner];
    }
}

// A device, the renderer and 100 full emitters whose particles turn, change
// colour and size, and outlive the benchmark.
class ParticleScene {
public:
    ParticleScene() {
        device_ = sw::SoftwareDevice::Create(640, 400);
        InitialiseRenderer(device_, kChannelCount, kSlotsPerChannel);
        InitialiseEmitters();
        SetEmitterScale(2.0f, 2.0f);
        SetCullRect(-128.0f, -80.0f, 768.0f, 480.0f);
        SetScrollOffset(0.0f, 20.0f);
        ResetRandom();
        for (int i = 0; i < kEmitters; ++i) {
            const std::int32_t h = VELT_PARTICLE_EMITTER_Create(kParticlesPerEmitter);
            VELT_PARTICLE_EMITTER_SetType(h, kEmitterRectangle);
            VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(10.0f + i), Bits(10.0f));
            VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(300.0f), Bits(190.0f));
            VELT_PARTICLE_EMITTER_SetLife(h, Bits(1.0f));
            VELT_PARTICLE_EMITTER_SetNoTimeOut(h, 1);
            VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(60.0f));
            VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(h, -1);  // fills up at the first emission
            VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(1000.0f));
            VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(h, Bits(100.0f));
            VELT_PARTICLE_EMITTER_SetStartColour(h, 255, 200, 100, 255);
            VELT_PARTICLE_EMITTER_SetStartColour_Deviation(h, 0, 55, 100, 0);
            VELT_PARTICLE_EMITTER_SetEndColour(h, 20, 20, 40, 0);
            VELT_PARTICLE_EMITTER_SetStartVelocity(h, Bits(-5.0f), Bits(-20.0f));
            VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(h, Bits(10.0f), Bits(5.0f));
            VELT_PARTICLE_EMITTER_SetEndVelocity(h, Bits(0.0f), Bits(-40.0f));
            VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(h, Bits(360.0f));
            VELT_PARTICLE_EMITTER_SetRotation(h, Bits(-90.0f));
            VELT_PARTICLE_EMITTER_SetRotation_Deviation(h, Bits(180.0f));
            VELT_PARTICLE_EMITTER_SetStartWidth(h, Bits(8.0f));
            VELT_PARTICLE_EMITTER_SetEndWidth(h, Bits(24.0f));
            VELT_PARTICLE_EMITTER_SetStartHeight(h, Bits(8.0f));
            VELT_PARTICLE_EMITTER_SetEndHeight(h, Bits(24.0f));
            VELT_PARTICLE_EMITTER_SetForce(h, Bits(3.0f), Bits(0.0f));
            VELT_PARTICLE_EMITTER_Start(h);
        }
        for (int frame = 0; frame < 3; ++frame) UpdateEmitters(kFrameSeconds);
    }

    ~ParticleScene() {
        ShutdownEmitters();
        ResetRenderer();
        device_->Release();
    }

    bool Full() const {
        std::int64_t live = 0;
        for (const ListNode* node = gEmitters.List->Head; node; node = node->Next) {
            live += static_cast<const ParticleEmitter*>(node->Element)->LiveCount;
        }
        return live == static_cast<std::int64_t>(kEmitters) * kParticlesPerEmitter;
    }

private:
    static std::int32_t Bits(float value) { return BitsFromFloat(value); }
    sw::SoftwareDevice* device_ = nullptr;
};

void RunUpdate(benchmark::State& state) {
    ParticleScene scene;
    if (!scene.Full()) {
        state.SkipWithError("the emitters did not fill up");
        return;
    }
    for (auto _ : state) {
        UpdateEmitters(kFrameSeconds);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEmitters * kParticlesPerEmitter);
}

// The step as this processor runs it: eight particles at a time where AVX2 is.
void BM_ParticlesUpdate(benchmark::State& state) { RunUpdate(state); }
BENCHMARK(BM_ParticlesUpdate)->Unit(benchmark::kMicrosecond);

// The step four particles at a time, as processors without AVX2 run it.
void BM_ParticlesUpdateFourLanes(benchmark::State& state) {
    SetWideParticleStep(false);
    RunUpdate(state);
    SetWideParticleStep(true);
}
BENCHMARK(BM_ParticlesUpdateFourLanes)->Unit(benchmark::kMicrosecond);

// The same vertex bytes as the step writes, with as little work as possible
// per vertex: every field of every vertex of every quad, through one lock
// per buffer.
void BM_ParticlesWriteBound(benchmark::State& state) {
    ParticleScene scene;
    float base = 0.0f;
    for (auto _ : state) {
        for (const ListNode* node = gEmitters.List->Head; node; node = node->Next) {
            ParticleBuffer* buffer = static_cast<const ParticleEmitter*>(node->Element)->Buffer;
            void* data = nullptr;
            buffer->VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
            auto* vertices = static_cast<QuadVertex*>(data);
            for (std::uint32_t quad = 0; quad < kParticlesPerEmitter; ++quad) {
                PlainQuad(vertices + 4 * quad, base + static_cast<float>(quad), base, quad);
            }
            buffer->VertexBuffer->Unlock();
            buffer->QuadCount = kParticlesPerEmitter;
        }
        base += 1.0f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEmitters * kParticlesPerEmitter);
}
BENCHMARK(BM_ParticlesWriteBound)->Unit(benchmark::kMicrosecond);

// The least a step over these particles can do: read every value of every
// block of four, write back the four values a step changes, and write the
// vertices, with next to no arithmetic. It shows how much of the step's cost
// the memory traffic alone sets.
void BM_ParticlesRecordBound(benchmark::State& state) {
    ParticleScene scene;
    for (auto _ : state) {
        for (const ListNode* node = gEmitters.List->Head; node; node = node->Next) {
            ParticleEmitter* e = static_cast<ParticleEmitter*>(node->Element);
            void* data = nullptr;
            e->Buffer->VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
            auto* vertices = static_cast<QuadVertex*>(data);
            for (std::uint32_t first = 0; first < e->LiveCount; first += kParticleLanes) {
                ParticleBlock& block = e->Particles[first / kParticleLanes];
                // Every value read, folded by one-cycle operations so that the
                // fold itself costs next to nothing.
                __m128 fold = _mm_setzero_ps();
                for (std::uint32_t f = kLife; f < kParticleFieldCount; ++f) {
                    fold = _mm_xor_ps(fold, _mm_load_ps(block.Lane[f]));
                }
                const __m128 dt = _mm_set1_ps(kFrameSeconds);
                _mm_store_ps(block.Lane[kTimeLeft], _mm_sub_ps(_mm_load_ps(block.Lane[kTimeLeft]), dt));
                _mm_store_ps(block.Lane[kAngle], _mm_xor_ps(_mm_load_ps(block.Lane[kAngle]), fold));
                _mm_store_ps(block.Lane[kPositionX], _mm_add_ps(_mm_load_ps(block.Lane[kPositionX]), dt));
                _mm_store_ps(block.Lane[kPositionY], _mm_sub_ps(_mm_load_ps(block.Lane[kPositionY]), dt));
                for (std::uint32_t lane = 0; lane < kParticleLanes; ++lane) {
                    PlainQuad(vertices + 4 * (first + lane), block.Lane[kPositionX][lane], block.Lane[kPositionY][lane],
                              lane);
                }
            }
            e->Buffer->VertexBuffer->Unlock();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEmitters * kParticlesPerEmitter);
}
BENCHMARK(BM_ParticlesRecordBound)->Unit(benchmark::kMicrosecond);

}  // namespace
