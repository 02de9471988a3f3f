// Benchmarks of the sprites and the texture cache on the software device:
// building a full frame of 9 channels x 50 quads through the script call,
// and a texture look-up by name with the whole table of 4096 names in use.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "d3d9/software_device.h"
#include "plugin/script_functions.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/float_bits.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;

// The device and renderer for one benchmark run, put back afterwards.
struct SpriteBench {
    sw::SoftwareDevice* device = nullptr;

    SpriteBench() {
        device = sw::SoftwareDevice::Create(640, 480);
        if (device != nullptr) InitialiseRenderer(device, kChannelCount, kSlotsPerChannel);
    }
    ~SpriteBench() {
        ResetSpriteTable();
        ResetRenderer();
        ResetTextureCache();
        if (device != nullptr) device->Release();
    }
};

// Argument 0: every sprite keeps its angle from frame to frame (the common
// case). Argument 1: every sprite turns a little every frame, so no sine or
// cosine is ever reused.
void BM_SpritesFullFrame(benchmark::State& state) {
    const bool spinning = state.range(0) != 0;
    SpriteBench bench;
    if (bench.device == nullptr) {
        state.SkipWithError("no software device");
        return;
    }
    std::vector<std::int32_t> sprites;
    for (std::uint32_t c = 0; c < kChannelCount; ++c) {
        for (std::uint32_t i = 0; i < kSlotsPerChannel; ++i) {
            const std::int32_t h = script::VELT_SPRITE_Create();
            script::VELT_SPRITE_SetChannelID(h, static_cast<std::int32_t>(c));
            script::VELT_SPRITE_SetPosition(h, BitsFromFloat(static_cast<float>(i * 7)), BitsFromFloat(100.0f));
            script::VELT_SPRITE_SetWidth(h, BitsFromFloat(32.0f));
            script::VELT_SPRITE_SetHeight(h, BitsFromFloat(32.0f));
            script::VELT_SPRITE_SetPivot(h, BitsFromFloat(16.0f), BitsFromFloat(16.0f));
            script::VELT_SPRITE_SetAngle(h, BitsFromFloat(static_cast<float>(i * 13)));
            script::VELT_SPRITE_SetGourard(h, static_cast<std::int32_t>(i & 1));
            script::VELT_SPRITE_SetBlendMode(h, static_cast<std::int32_t>(i % 3));
            script::VELT_SPRITE_SetColour_1(h, 255, 128, 64, 200);
            sprites.push_back(h);
        }
    }
    float spin = 0.0f;
    for (auto _ : state) {
        if (spinning) {
            // Timed with the frame: 450 stores cost far less than pausing
            // the timer would.
            spin += 0.37f;
            for (std::int32_t h : sprites) gSprites[h].Record.Angle = static_cast<float>(h) + spin;
        }
        gDrawListBegun = 0;  // a new frame: the first add empties the channels
        for (std::int32_t h : sprites) script::VELT_SPRITE_AddToDrawList(h);
        benchmark::ClobberMemory();
    }
    state.counters["quads"] = static_cast<double>(sprites.size());
    gDrawListBegun = 0;
}
BENCHMARK(BM_SpritesFullFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SpritesTextureLookup4096(benchmark::State& state) {
    SpriteBench bench;
    if (bench.device == nullptr) {
        state.SkipWithError("no software device");
        return;
    }
    // One tiny file under 4096 spellings of its path.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pgfx_bench_textures";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "a.tga").string();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        const unsigned char tga[18 + 4] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0x28, 255, 255, 255, 255};
        std::fwrite(tga, 1, sizeof tga, f);
        std::fclose(f);
    }
    std::vector<std::string> names;
    for (int k = 0; k < static_cast<int>(kTextureSlots); ++k) {
        std::string name = dir.string() + "/";
        for (int i = 0; i < k / 64; ++i) name += "./";
        names.push_back(name + std::string(static_cast<size_t>(k % 64), '/') + "a.tga");
        if (LoadTexture(names.back().c_str()) == 0) {
            state.SkipWithError("texture file did not load");
            return;
        }
    }
    // The last name loaded is the worst case: the walk passes every slot.
    const char* last = names.back().c_str();
    for (auto _ : state) {
        const TextureHandle h = LoadTexture(last);
        benchmark::DoNotOptimize(h);
        ReleaseTexture(h);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SpritesTextureLookup4096)->Unit(benchmark::kMicrosecond);

}  // namespace
