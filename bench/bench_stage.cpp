// The plug-in's cost per drawing event with the campfire, by way of drawing
// and game size: into the engine's virtual screen under OpenGL (a
// transparent stage, drawn over black and white and composed) and under
// Software (the picture itself), against the Direct3D 9 path on our software
// device, and against writing a bitmap of that size once (the memory bound
// of any way of drawing into one). One thread throughout. The campfire is
// laid out for each native size (the fire at the same place in the picture,
// the dust over all of it; particles keep their size in native pixels), and
// has burned for 60 frames before the events are timed; counter
// per_event_us is the time of one event, the frame step included.
//
//   build/bench/pgfx_bench --benchmark_filter='Stage|WriteBitmap'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/stage_screen.h"
#include "scene/scene_player.h"
#include "scene/scene_script.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;
using pgfx::host::Driver;

const fs::path kExamples = fs::path(__FILE__).parent_path().parent_path() / "examples";

// The campfire example for a game of width x height.
std::string CampfireFor(int width, int height) {
    std::ifstream in(kExamples / "campfire.lua");
    std::stringstream text;
    text << in.rdbuf();
    std::string scene = text.str();
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = scene.find(from);
        if (at != std::string::npos) scene.replace(at, from.size(), to);
    };
    const std::string w = std::to_string(width), h = std::to_string(height);
    replace("native = {640, 400}", "native = {" + w + ", " + h + "}");
    replace("VELT_GRAPHICS_Initialise(640, 400)", "VELT_GRAPHICS_Initialise(" + w + ", " + h + ")");
    replace("local FIRE_X, FIRE_Y = 320.0, 355.0",
            "local FIRE_X, FIRE_Y = " + std::to_string(width / 2.0) + ", " + std::to_string(height * 355.0 / 400.0));
    replace("VELT_PARTICLE_EMITTER_SetPosition2(dust, 640.0, 400.0)",
            "VELT_PARTICLE_EMITTER_SetPosition2(dust, " + w + ".0, " + h + ".0)");
    return scene;
}

void BM_StageEvent(benchmark::State& state, Driver driver) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const fs::path plugin = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "libags_Pellborn_GFX.so";
    const fs::path scenePath = fs::temp_directory_path() / ("pgfx_bench_campfire_" + std::to_string(width) + ".lua");
    std::ofstream(scenePath) << CampfireFor(width, height);
    const fs::path before = fs::current_path();
    fs::current_path(kExamples);  // the scene's relative names are its folder's

    pgfx::host::SessionOptions options;
    options.pluginPath = plugin.string();
    std::string error;
    auto session = pgfx::host::Session::Open(options, &error);
    pgfx::host::SceneScript script(*session);
    pgfx::host::SceneSettings settings;
    if (!session || !script.Load(scenePath.string(), "campfire.lua", &error) || !script.ReadSettings(settings, &error) ||
        !session->OpenDevice(width, height, &error)) {
        state.SkipWithError(error.c_str());
        fs::current_path(before);
        return;
    }
    session->SetDriver(driver);
    session->hostDevice()->SetDrawThreads(1);
    session->Startup();
    script.BindRegisteredFunctions();
    script.SetFrameInfo(0, 0);
    script.RunCallback("game_start", std::nullopt, &error);

    pgfx::host::StageScreen stage(width, height);
    stage.Fill(0xFF203040u);
    const std::intptr_t device = reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(session->device()));
    int frame = 0;
    // One game frame's three drawing events; returns the seconds they took.
    auto events = [&] {
        session->BeginFrame(frame);
        script.SetFrameInfo(frame, session->ticks());
        script.RunCallback("repeatedly_execute", std::nullopt, &error);
        ++frame;
        double seconds = 0.0;
        for (int event : {ags::AGSE_PRESCREENDRAW, ags::AGSE_PREGUIDRAW, ags::AGSE_POSTSCREENDRAW}) {
            // A hardware driver's stage starts each event transparent: the
            // engine's work, not timed.
            if (driver == Driver::OpenGL) stage.Fill(pgfx::host::kTransparentStage);
            session->engine().SetStageScreen(driver == Driver::Direct3D9 ? nullptr : &stage);
            const auto start = std::chrono::steady_clock::now();
            session->SendEvent(event, driver == Driver::Direct3D9 && event == ags::AGSE_PRESCREENDRAW ? device : 0);
            // The device's drawing, finished.
            if (driver == Driver::Direct3D9) benchmark::DoNotOptimize(session->device()->Pixel(0, 0));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        session->engine().SetStageScreen(nullptr);
        return seconds;
    };
    for (int warm = 0; warm < 60; ++warm) events();
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = events();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    if (state.iterations() > 0) state.counters["per_event_us"] = total / (3.0 * state.iterations()) * 1e6;
    fs::current_path(before);
    fs::remove(scenePath);
}

// Writing a width x height bitmap of 32-bit pixels once.
void BM_WriteBitmapOnce(benchmark::State& state) {
    const std::size_t pixels = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1));
    std::vector<std::uint32_t> bitmap(pixels);
    std::uint32_t value = 0;
    for (auto _ : state) {
        std::fill(bitmap.begin(), bitmap.end(), ++value);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels) * 4);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height"})->Args({320, 200})->Args({640, 360})->Args({1280, 720});
}

BENCHMARK_CAPTURE(BM_StageEvent, Direct3D9, Driver::Direct3D9)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StageEvent, OpenGL, Driver::OpenGL)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StageEvent, Software, Driver::Software)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteBitmapOnce)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
