// The campfire example played as agsfx plays it: 200 frames at 640x480,
// once drawing only and once with every frame encoded as PNG (on this
// thread; agsfx spreads the encoding over worker threads); and 200 frames at
// 1280x720, as a live preview draws them, with the device on 1, 2 and 4
// threads and on every processor (threads:0), each frame drawn to the last
// pixel (counter frames_per_second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "d3d9/sw_tiles.h"
#include "scene/scene_player.h"
#include "scene/scene_script.h"
#include "session/session.h"

namespace {

// Size 0x0: the scene's own.
void PlayCampfire(benchmark::State& state, bool writePng, int width = 0, int height = 0, int threads = 0) {
    namespace fs = std::filesystem;
    // This file is bench/ of the source tree; the program is bench/ of the build.
    const fs::path examples = fs::path(__FILE__).parent_path().parent_path() / "examples";
    const fs::path plugin = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "libags_Pellborn_GFX.so";
    const fs::path out = fs::temp_directory_path() / "pgfx_bench_campfire";
    fs::create_directories(out);
    const fs::path before = fs::current_path();
    fs::current_path(examples);  // the scene's relative names are its folder's
    for (auto _ : state) {
        pgfx::host::SessionOptions options;
        options.pluginPath = plugin.string();
        std::string error;
        auto session = pgfx::host::Session::Open(options, &error);
        pgfx::host::SceneScript script(*session);
        pgfx::host::SceneSettings settings;
        if (!session || !script.Load("campfire.lua", "campfire.lua", &error) ||
            !script.ReadSettings(settings, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        settings.frames = 200;
        if (width > 0) {
            settings.width = width;
            settings.height = height;
        }
        if (!session->OpenDevice(settings.width, settings.height, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (threads > 0) session->device()->SetDrawThreads(threads);
        session->Startup();
        script.BindRegisteredFunctions();
        auto frameDrawn = [&](int frame, std::string*) {
            if (!writePng) {
                benchmark::DoNotOptimize(session->device()->Pixel(0, 0));  // the frame, finished
                return true;
            }
            pgfx::image::Image image;
            image.width = settings.width;
            image.height = settings.height;
            image.argb = session->device()->ReadBackBuffer();
            return pgfx::image::WritePng((out / ("frame_" + std::to_string(frame) + ".png")).string(), image);
        };
        if (!pgfx::host::PlayScene(*session, script, settings, frameDrawn, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    fs::current_path(before);
    fs::remove_all(out);
}

void BM_CampfireScene200Frames(benchmark::State& state) { PlayCampfire(state, false); }
void BM_CampfireScene200FramesWithPng(benchmark::State& state) { PlayCampfire(state, true); }

void BM_CampfireScene1280x720(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    PlayCampfire(state, false, 1280, 720, threads > 0 ? threads : pgfx::sw::DefaultDrawThreads());
    state.counters["frames_per_second"] = benchmark::Counter(200.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_CampfireScene200Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CampfireScene1280x720)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_CampfireScene200FramesWithPng)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
