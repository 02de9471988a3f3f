// agsfx's command line.
#pragma once

#include <optional>
#include <string>

#include "device/engine_generation.h"
#include "device/frame_layout.h"
#include "session/driver_stage.h"

namespace pgfx::host {
struct SceneSettings;
class Diagnostics;
}  // namespace pgfx::host

namespace agsfx {

// A rectangle of the back buffer, in its pixels.
struct Crop {
    int x = 0, y = 0, width = 0, height = 0;
};

enum class Command { Run, Header, About, Functions, Help, Play, PlayHelp, Bake };

struct Options {
    Command command = Command::Help;
    std::string plugin;  // --plugin; empty: the one beside agsfx
    // run
    std::string scene;
    std::string out;     // --out; empty: out/<scene name>
    std::optional<int> frames;
    std::optional<int> width, height;
    std::optional<double> fps;
    bool sheet = false;
    int every = 1;
    std::string record;  // --record FILE
    // Previews: --frames A:B (or A:) picks the frames written, sheeted and
    // animated; --crop and --zoom shape the sheet's cells and the animation.
    std::optional<int> firstFrame;  // A of --frames A:B (or A:)
    std::optional<int> lastFrame;   // B of --frames A:B; the scene must reach it
    std::string anim;               // --anim FILE.webp
    std::optional<Crop> crop;
    std::optional<int> zoom;        // --zoom K; for play, the window's start zoom
    std::optional<int> sheetCells;  // --sheet-cells N; run's sheet has 12 without it, bake's every frame
    bool stats = false;             // --stats: where the run's time went
    bool strict = false;  // --strict: any warning makes the run fail (exit 1)
    bool quiet = false;   // --quiet: no warnings printed
    // --render-to backbuffer|native|screen: how the engine renders
    std::optional<pgfx::layout::RenderMode> renderTo;
    // --driver d3d9|ogl|software: the engine's graphics driver
    std::optional<pgfx::host::Driver> driver;
    // --gl auto|on|off: what composites OpenGL's stage screens
    std::optional<pgfx::host::GlUse> gl;
    // --engine 3.3|3.4|3.6|4.0: the engine generation stood in for
    std::optional<pgfx::host::Generation> engine;
    // --filter nearest|linear: the player's filter for the stretch
    std::optional<pgfx::host::StretchFilter> filter;
    std::optional<int> threads;  // --threads N: the software device's drawing threads
    bool watch = false;  // --watch: play again whenever the scene or a file it loaded changes
    double timeout = 0;  // --timeout SECONDS; 0 for none
    bool exitAtEnd = false;  // play --exit: close the window after the last frame
    std::string commandLine;  // the command as typed, for what bake writes
};


extern const char* const kUsage;
extern const char* const kPlayUsage;

// A whole-number zoom (each pixel shown as K x K, no smoothing), read the
// same way wherever agsfx takes --zoom. False with a message otherwise.
constexpr int kMaxZoom = 16;
bool ParseZoom(const char* text, int& zoom, std::string& error);

// False with a message naming the bad option or value.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// --frames A:B (or A:) against the frames the scene plays: empty when the
// range lies within them, else what is wrong; `frames` then ends at B.
std::string FitFrameRange(const Options& options, int& frames);

// What the command line says over the scene's own settings (--size, --fps,
// --frames, --render-to, --driver), the same for run and play; a --render-to that
// cannot take effect is warned of.
void OverrideSceneSettings(const Options& options, pgfx::host::SceneSettings& settings,
                           pgfx::host::Diagnostics& diagnostics);

}  // namespace agsfx
