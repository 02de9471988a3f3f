// Benchmarks of what each drawing event asks on top of drawing: the batch's
// matrices through GetRenderStageDesc turned into the room channels'
// placement, once per pre-screen draw, and the picture measured again, once
// per frame step; and on the virtual-screen path the search for a room
// viewport's camera (stage/stage_camera.h), with the engine's ViewportToRoom
// calls it makes counted. Both on the software device, with a 320x240 game: the back
// buffer bound (the engines up to 3.4.0) or a native-size target bound (3.4.1
// and later), the camera plain (the placement is the identity) or moved.
#include <benchmark/benchmark.h>

#include "d3d9/software_device.h"
#include "device/engine_sprite.h"
#include "device/room_views.h"
#include "display/display.h"
#include "display/room_placement.h"
#include "engine/host_engine.h"
#include "render/renderer.h"
#include "stage/stage_camera.h"

namespace {

using namespace pgfx;

constexpr int kNativeWidth = 320;
constexpr int kNativeHeight = 240;

// A device with the game's picture bound as the engine binds it, and the
// display geometry measured on it as at device capture; put back afterwards.
struct EventBench {
    sw::SoftwareDevice* device = nullptr;
    IDirect3DTexture9* target = nullptr;

    explicit EventBench(bool nativeTarget) {
        device = sw::SoftwareDevice::Create(640, 480);
        if (device == nullptr) return;
        if (nativeTarget) {
            IDirect3DSurface9* surface = nullptr;
            if (FAILED(device->CreateTexture(kNativeWidth, kNativeHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                             D3DPOOL_DEFAULT, &target, nullptr)) ||
                FAILED(target->GetSurfaceLevel(0, &surface))) {
                Release();
                return;
            }
            device->SetRenderTarget(0, surface);
            surface->Release();
            const D3DVIEWPORT9 viewport{0, 0, kNativeWidth, kNativeHeight, 0.0f, 1.0f};
            device->SetViewport(&viewport);
        }
        gDisplay = DisplayGeometry{};
        gDisplay.NativeWidth = kNativeWidth;
        gDisplay.NativeHeight = kNativeHeight;
        SetupDisplayGeometry(device);
    }
    ~EventBench() {
        Release();
        gDisplay = DisplayGeometry{};
        gRenderer.Picture = PictureMap{};
    }
    void Release() {
        if (target != nullptr) target->Release();
        target = nullptr;
        if (device != nullptr) device->Release();
        device = nullptr;
    }
};

// Argument 0: the back buffer bound, 1: a native target. Argument 1: the
// camera plain (0) or 40 pixels on from the viewport read, zoomed 2x (1).
void BM_EventStagePlacement(benchmark::State& state) {
    EventBench bench(state.range(0) != 0);
    if (bench.device == nullptr) {
        state.SkipWithError("no software device");
        return;
    }
    host::Engine engine(26);
    host::RoomViewport viewport{{0, 0, kNativeWidth, kNativeHeight}, 0.0, 0.0, 1.0, 0.0};
    if (state.range(1) != 0) {
        viewport.cameraX = 40.0;
        viewport.zoom = 2.0;
    }
    const D3DMATRIX world = host::BatchWorld(host::RoomScreenMap(viewport, 0.0), kNativeWidth, kNativeHeight);
    engine.SetStageMatrices(world, host::Identity(), host::Orthographic(kNativeWidth, kNativeHeight));
    IAGSEngine* asked = &engine;
    bool placed = false;
    for (auto _ : state) {
        // What the plug-in does at each pre-screen draw under Direct3D 9.
        ags::AGSRenderStageDesc desc{};
        desc.Version = ags::kRenderStageVersion;
        asked->GetRenderStageDesc(&desc);
        D3DVIEWPORT9 target{};
        bench.device->GetViewport(&target);
        const StageMatrices matrices{desc.Matrixes.WorldMatrix, desc.Matrixes.ViewMatrix, desc.Matrixes.ProjMatrix};
        PixelMap placement;
        placed = RoomPlacement(matrices, target, CurrentPictureMap(), 0.0, 0.0, placement);
        benchmark::DoNotOptimize(placement);
    }
    if (!placed) state.SkipWithError("the matrices gave no placement");
}
BENCHMARK(BM_EventStagePlacement)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"native", "moved"});

// Argument 0: the back buffer bound, 1: a native target. Nothing changed
// since the last frame, the common case: the picture is measured and found
// the same.
void BM_EventRefreshGeometry(benchmark::State& state) {
    EventBench bench(state.range(0) != 0);
    if (bench.device == nullptr) {
        state.SkipWithError("no software device");
        return;
    }
    bool moved = false;
    for (auto _ : state) {
        PictureMap before;
        moved |= RefreshDisplayGeometry(bench.device, before);
        benchmark::DoNotOptimize(before);
    }
    if (moved) state.SkipWithError("the picture moved without a reset");
}
BENCHMARK(BM_EventRefreshGeometry)->Arg(0)->Arg(1)->ArgName("native");

// The right half of a 320x240 split screen, its camera at (150, 0), through
// ViewportToRoom as the engine answers it (the left half's camera at (50,
// 0)). Argument: 0 searched for afresh, 1 found again at the corner found
// the frame before, 2 the camera of an unzoomed region of the screen whose
// place is known (the Software driver's).
void BM_StageCamera(benchmark::State& state) {
    const int how = static_cast<int>(state.range(0));
    std::int64_t calls = 0;
    const ScreenToRoom toRoom = [&calls](std::int32_t& x, std::int32_t&) {
        ++calls;
        if (x >= 160) x += 150 - 160;
        else x += 50;
    };
    PixelMap map;
    map.x0 = 160 - 150;
    const std::int32_t hint[2] = {160, 0};
    std::int32_t x = 0, y = 0;
    for (auto _ : state) {
        if (how == 2) {
            benchmark::DoNotOptimize(CameraOfRegion(160, 0, 160, 240, 320, 240, toRoom, x, y));
        } else {
            benchmark::DoNotOptimize(FindViewport(map, 160, 240, 320, 240, toRoom, how == 1 ? hint : nullptr, x, y));
            CameraOfViewport(map, 160, 240, x, y, x, y);
        }
        benchmark::DoNotOptimize(x);
    }
    state.counters["engine_calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StageCamera)->Arg(0)->Arg(1)->Arg(2)->ArgName("search_hint_region");

}  // namespace
