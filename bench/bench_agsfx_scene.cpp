// The campfire example played as agsfx plays it: 200 frames at 640x480,
// once drawing only and once with every frame encoded as PNG (on this
// thread; agsfx spreads the encoding over worker threads).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scene_player.h"
#include "scene_script.h"
#include "session.h"

namespace {

void PlayCampfire(benchmark::State& state, bool writePng) {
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
            !script.ReadSettings(settings, &error) ||
            !session->CreateDevice(settings.width, settings.height, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        settings.frames = 200;
        session->Startup();
        script.BindRegisteredFunctions();
        auto frameDrawn = [&](int frame, std::string*) {
            if (!writePng) return true;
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

BENCHMARK(BM_CampfireScene200Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CampfireScene200FramesWithPng)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
