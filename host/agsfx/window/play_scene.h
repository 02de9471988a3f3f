// One run of a scene for the live window: the session, the script and the
// frames played one at a time, in the same engine order as a headless run,
// with where each frame's time went.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "session/host_observer.h"
#include "agsfx/cli/options.h"
#include "plugin/inspection.h"
#include "scene/scene_script.h"
#include "session/session.h"

namespace agsfx {

class Watchdog;

// Milliseconds of one frame, apart.
struct FrameTimes {
    double scene = 0;   // the scene's Lua code, without the plug-in calls it makes
    double plugin = 0;  // plug-in calls and events (with what they draw on the device as it goes)
    double device = 0;  // the host's own device work: clearing, the background, reading the frame back
    double total() const { return scene + plugin + device; }
};

class LiveScene final : public pgfx::host::PluginCallListener, public pgfx::host::HostObserver {
public:
    // What the window is told from inside the scene's run, from the file's
    // top level on: while its Lua code runs long (SceneScript's busy
    // callback), and each file it reads (its file-read listener).
    struct Hooks {
        pgfx::host::SceneScript::BusyCallback busy;
        pgfx::host::SceneScript::FileReadListener read;
    };
    // Opens the plug-in, loads the scene, creates the device, starts the
    // plug-in and runs game_start; null with *error when any of it fails.
    static std::unique_ptr<LiveScene> Start(const Options& options, const std::string& pluginPath,
                                            const std::string& scenePath, Watchdog& watchdog, Hooks hooks,
                                            std::string* error);
    ~LiveScene() override;

    const pgfx::host::SceneSettings& settings() const { return settings_; }
    int nextFrame() const { return next_; }
    bool ended() const { return next_ >= settings_.frames; }
    // Plays the next frame; false with *error when the scene fails. After the
    // last frame the plug-in is shut down, as at the end of a headless run.
    bool Step(std::string* error);
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    // The device the scene draws on, holding the last frame played in its back buffer.
    IDirect3DDevice9* direct3dDevice() const { return session_->device(); }
    const FrameTimes& times() const { return times_; }
    // Live particles and quads drawn in the last frame, from the plug-in's
    // inspection entry point; false when the plug-in has none.
    bool Counts(unsigned& particles, unsigned& quads) const;

    void BeforePluginCall(const char* function, int line) override;
    void AfterPluginCall() override;
    void OnEvent(int event, pgfx::host::EventData data) override;

private:
    using Clock = std::chrono::steady_clock;
    LiveScene(Watchdog& watchdog) : watchdog_(watchdog) {}
    bool Callback(const char* name, std::optional<int> argument, std::string* error);
    bool DeliverRoom(std::string* error);

    Watchdog& watchdog_;
    std::unique_ptr<pgfx::host::Session> session_;
    std::unique_ptr<pgfx::host::SceneScript> script_;
    pgfx::host::SceneSettings settings_;
    int next_ = 0;
    std::vector<std::uint32_t> pixels_;
    FrameTimes times_;
    Clock::time_point callStart_;
    double callMs_ = 0;
    std::optional<Clock::time_point> firstEvent_;
    int (*inspect_)(PgfxInspection*, std::uint32_t) = nullptr;
};

}  // namespace agsfx
