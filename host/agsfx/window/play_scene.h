// One start of a scene for the live window, as the play loop sees it: the
// frames played one at a time, in the same engine order as a headless run,
// with where each frame's time went. On Linux the scene runs in this
// process (SceneInProcess); on Windows in a process of its own, whose copy
// of the plug-in goes with it, handing each frame over
// (win32/play_scene_win32.cpp).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/host_observer.h"
#include "agsfx/cli/options.h"
#include "plugin/inspection.h"
#include "scene/scene_script.h"
#include "session/session.h"

namespace agsfx {

class Watchdog;
class ParentLink;

// Milliseconds of one frame, apart.
struct FrameTimes {
    double scene = 0;   // the scene's Lua code, without the plug-in calls it makes
    double plugin = 0;  // plug-in calls and events (with what they draw on the device as it goes)
    double device = 0;  // the host's own device work: clearing, the background, reading the frame back
    double total() const { return scene + plugin + device; }
};

class LiveScene {
public:
    // What the window is told from inside the scene's run, from the file's
    // top level on: while its Lua code runs long in one go, about every
    // 50 ms with the seconds it has run (true stops the code), and each file
    // it reads (SceneScript's file-read listener).
    struct Hooks {
        std::function<bool(double seconds)> busy;
        pgfx::host::SceneScript::FileReadListener read;
    };
    // Opens the plug-in, loads the scene, creates the device, starts the
    // plug-in and runs game_start; null with *error when any of it fails.
    static std::unique_ptr<LiveScene> Start(const Options& options, const std::string& pluginPath,
                                            const std::string& scenePath, Watchdog& watchdog, Hooks hooks,
                                            std::string* error);
    virtual ~LiveScene() = default;

    const pgfx::host::SceneSettings& settings() const { return settings_; }
    int nextFrame() const { return next_; }
    bool ended() const { return next_ >= settings_.frames; }
    // Plays the next frame; false with *error when the scene fails. After the
    // last frame the plug-in is shut down, as at the end of a headless run.
    virtual bool Step(std::string* error) = 0;
    // The frame played last, read back from the device.
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    const FrameTimes& times() const { return times_; }
    // Live particles and quads drawn in the last frame, from the plug-in's
    // inspection entry point; false when the plug-in has none.
    virtual bool Counts(unsigned& particles, unsigned& quads) const = 0;

protected:
    pgfx::host::SceneSettings settings_;
    int next_ = 0;
    std::vector<std::uint32_t> pixels_;
    FrameTimes times_;
};

// The scene run in this process: the play window's on Linux, and on
// Windows the one the scene's own process runs.
class SceneInProcess final : public LiveScene,
                             public pgfx::host::PluginCallListener,
                             public pgfx::host::HostObserver {
public:
    static std::unique_ptr<SceneInProcess> Start(const Options& options, const std::string& pluginPath,
                                                 const std::string& scenePath, Watchdog& watchdog, Hooks hooks,
                                                 std::string* error);
    ~SceneInProcess() override;

    bool Step(std::string* error) override;
    bool Counts(unsigned& particles, unsigned& quads) const override;

    void BeforePluginCall(const char* function, int line) override;
    void AfterPluginCall() override;
    void OnEvent(int event, pgfx::host::EventData data) override;

private:
    using Clock = std::chrono::steady_clock;
    SceneInProcess(Watchdog& watchdog) : watchdog_(watchdog) {}
    bool Callback(const char* name, std::optional<int> argument, std::string* error);
    bool DeliverRoom(std::string* error);

    Watchdog& watchdog_;
    std::unique_ptr<pgfx::host::Session> session_;
    std::unique_ptr<pgfx::host::SceneScript> script_;
    Clock::time_point callStart_;
    double callMs_ = 0;
    std::optional<Clock::time_point> firstEvent_;
    int (*inspect_)(PgfxInspection*, std::uint32_t) = nullptr;
};

#ifdef _WIN32
// agsfx play in the scene's own process (scene_process.h), for the agsfx
// that shows the window: plays the frames it asks for.
int PlayForParent(const Options& options, const std::string& pluginPath, ParentLink& parent);
#endif

}  // namespace agsfx
