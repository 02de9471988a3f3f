// What single script calls cost where a game can make them expensive: an
// emitter call among many emitters, Evolve on a full emitter for short and
// absurd times, and the memory that texture load/release cycles leave.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "d3d9/software_device.h"
#include "display/display.h"
#include "particles/emitters.h"
#include "particles/particle_store.h"
#include "plugin/script_functions.h"
#include "render/renderer.h"
#include "support/float_bits.h"
#include "support/random.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;

std::int32_t Bits(float value) { return BitsFromFloat(value); }

// A device with the renderer and the emitter system ready.
class EmitterWorld {
public:
    EmitterWorld() {
        device_ = sw::SoftwareDevice::Create(640, 400);
        InitialiseRenderer(device_, kChannelCount, kSlotsPerChannel);
        InitialiseEmitters();
        SetEmitterScale(1.0f, 1.0f);
        SetCullRect(-64.0f, -64.0f, 704.0f, 464.0f);
        SetScrollOffset(0.0f, 0.0f);
        ResetRandom();
    }
    ~EmitterWorld() {
        ShutdownEmitters();
        ResetRenderer();
        device_->Release();
    }
    IDirect3DDevice9* device() const { return device_; }

private:
    sw::SoftwareDevice* device_ = nullptr;
};

// One setter call per emitter, each emitter touched once, as a script that
// moves every emitter each frame does; the time per call should not depend
// on how many emitters there are.
void BM_EmitterCallAmongMany(benchmark::State& state) {
    EmitterWorld world;
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::int32_t> handles;
    for (int i = 0; i < count; ++i) handles.push_back(CreateEmitter(1));
    float x = 0.0f;
    for (auto _ : state) {
        x += 1.0f;
        for (std::int32_t h : handles) VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(x), Bits(10.0f));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EmitterCallAmongMany)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A full 1000-particle emitter: it emits 500 particles a second that live 2
// to 4 seconds, so it is full and stays full.
std::int32_t FullEmitter() {
    const std::int32_t h = CreateEmitter(1000);
    VELT_PARTICLE_EMITTER_SetType(h, kEmitterRectangle);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(100.0f), Bits(100.0f));
    VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(300.0f), Bits(200.0f));
    VELT_PARTICLE_EMITTER_SetLife(h, Bits(1.0f));
    VELT_PARTICLE_EMITTER_SetNoTimeOut(h, 1);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(500.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(2.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(h, Bits(2.0f));
    VELT_PARTICLE_EMITTER_SetStartVelocity(h, Bits(-5.0f), Bits(-20.0f));
    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(h, Bits(10.0f), Bits(5.0f));
    VELT_PARTICLE_EMITTER_SetRotation(h, Bits(-90.0f));
    VELT_PARTICLE_EMITTER_SetRotation_Deviation(h, Bits(180.0f));
    VELT_PARTICLE_EMITTER_Start(h);
    VELT_PARTICLE_EMITTER_Evolve(h, Bits(5.0f));
    return h;
}

// Evolve of a full emitter by 60 s (a pre-warm), 10^4 s, 10^6 s, 10^9 s and
// the largest float.
void BM_EvolveFullEmitter(benchmark::State& state) {
    static const float kTimes[] = {60.0f, 1.0e4f, 1.0e6f, 1.0e9f, FLT_MAX};
    const float seconds = kTimes[state.range(0)];
    EmitterWorld world;
    const std::int32_t h = FullEmitter();
    for (auto _ : state) VELT_PARTICLE_EMITTER_Evolve(h, Bits(seconds));
    state.SetLabel("Evolve(" + std::to_string(seconds) + ")");
}
BENCHMARK(BM_EvolveFullEmitter)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Evolve(600) of an emitter of each capacity, as a game's pre-warm of a
// very long effect: the curve of one call's time over capacities up to the
// largest the software device accepts (a vertex buffer of 256 MiB). Two
// emitters: smoke whose particles live 600 s, so that the emitter fills up
// and every step walks it whole, and sparks that live 0.05 s at a rate that
// fills the emitter again at every step, so that every step also emits it
// whole. The steps counter is the number of 0.1 s steps the call ran.
std::int32_t CapacityEmitter(std::int32_t capacity, bool sparks) {
    const std::int32_t h = CreateEmitter(capacity);
    if (h == 0) return 0;
    VELT_PARTICLE_EMITTER_SetType(h, kEmitterRectangle);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(100.0f), Bits(100.0f));
    VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(300.0f), Bits(200.0f));
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(sparks ? 1.0e9f : static_cast<float>(capacity) / 60.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(sparks ? 0.05f : 600.0f));
    VELT_PARTICLE_EMITTER_SetStartVelocity(h, Bits(-5.0f), Bits(-20.0f));
    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(h, Bits(10.0f), Bits(5.0f));
    VELT_PARTICLE_EMITTER_SetRotation_Deviation(h, Bits(180.0f));
    VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(h, 1);
    return h;
}

// The smoke starts full, as after a long run, and stays full: every slot
// holds a particle that outlives the call.
void FillWithSmoke(std::int32_t handle) {
    ParticleEmitter* e = FindEmitter(handle);
    Particle p{};
    p.Life = 1.0e5f;
    p.StartVelocity = {-1.0f, -4.0f};
    p.EndVelocity = {2.0f, -8.0f};
    p.RotationSpeed = 0.5f;
    for (std::uint32_t slot = 0; slot < e->Capacity; ++slot) {
        p.TimeLeft = 9.0e4f + static_cast<float>(slot % 1000);
        p.Position = {100.0f + static_cast<float>(slot % 200), 100.0f + static_cast<float>(slot % 100)};
        WriteParticle(e, slot, p);
    }
    e->LiveCount = e->Capacity;
}

void BM_EvolveOverCapacity(benchmark::State& state) {
    const auto capacity = static_cast<std::int32_t>(state.range(0));
    const bool sparks = state.range(1) != 0;
    EmitterWorld world;
    float steps = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseAllEmitters();
        const std::int32_t h = CapacityEmitter(capacity, sparks);
        if (h == 0) {
            state.SkipWithError("the emitter could not be made");
            break;
        }
        if (!sparks) FillWithSmoke(h);
        steps = EvolveWorkHorizon(FindEmitter(h), 600.0f) / 0.1f;
        state.ResumeTiming();
        VELT_PARTICLE_EMITTER_Evolve(h, Bits(600.0f));
    }
    state.counters["steps"] = std::round(steps);
    state.SetLabel(sparks ? "sparks" : "smoke");
}
BENCHMARK(BM_EvolveOverCapacity)
    ->ArgsProduct({{1000, 10000, 100000, 1000000, 2396745}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Loads and releases one texture file (named with a folder in it) N times
// and reports the process's resident memory before and after.
void BM_TextureLoadReleaseCycles(benchmark::State& state) {
    const auto cycles = state.range(0);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("pgfx-bench-cycles-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sub");
    {
        // A 4x4 32-bit uncompressed TGA.
        std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
        for (int i = 0; i < 16; ++i) tga.insert(tga.end(), {0x20, 0x40, 0x80, 0xFF});
        std::ofstream(folder / "sub" / "cycle.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tga.data()), static_cast<std::streamsize>(tga.size()));
    }
    const std::string name = (folder / "sub").string() + "\\cycle.tga";
    EmitterWorld world;
    InitialiseTextureCache(world.device());
    std::int64_t before = 0, after = 0;
    for (auto _ : state) {
        before = ResidentBytes();
        for (std::int64_t i = 0; i < cycles; ++i) {
            const TextureHandle h = VELT_TEXTURE_Load(name.c_str());
            VELT_TEXTURE_Release(h);
            // Each frame lets go of the device textures released in it.
            if (i % 100 == 99) ReleasePendingTextures();
        }
        after = ResidentBytes();
    }
    state.counters["rss_before_kB"] = static_cast<double>(before) / 1024.0;
    state.counters["rss_after_kB"] = static_cast<double>(after) / 1024.0;
    ResetTextureCache();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TextureLoadReleaseCycles)->Arg(10000)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
