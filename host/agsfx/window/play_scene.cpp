/*
 * Plays a scene frame by frame in the calling process and sorts each frame's time into scene code,
 * plug-in and device. Start builds the session, the script on top of it and then the device, and
 * runs game_start; Step then plays one frame per call and reads it back into pixels_. The same
 * object listens to the script's plug-in calls and the session's events, which give the clock
 * marks that Callback and Step divide the time by.
 */
#include "agsfx/window/play_scene.h"

#include <cstdio>

#include "agsfx/os/watchdog.h"
#include "base/fail.h"
#include "scene/scene_player.h"

namespace agsfx {

namespace {

using pgfx::host::Fail;

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

#ifndef _WIN32
std::unique_ptr<LiveScene> LiveScene::Start(const Options& options, const std::string& pluginPath,
                                            const std::string& scenePath, Watchdog& watchdog, Hooks hooks,
                                            std::string* error) {
    return SceneInProcess::Start(options, pluginPath, scenePath, watchdog, std::move(hooks), error);
}
#endif

std::unique_ptr<SceneInProcess> SceneInProcess::Start(const Options& options, const std::string& pluginPath,
                                                      const std::string& scenePath, Watchdog& watchdog, Hooks hooks,
                                                      std::string* error) {
    std::unique_ptr<SceneInProcess> live(new SceneInProcess(watchdog));
    pgfx::host::SessionOptions sessionOptions;
    sessionOptions.pluginPath = pluginPath;
    live->session_ = pgfx::host::Session::Open(sessionOptions, error);
    // Each early return from here on destroys a half-built object, so the destructor has to cope
    // with a null session_ or script_.
    if (!live->session_) return nullptr;
    pgfx::host::Session& session = *live->session_;
    live->script_ = std::make_unique<pgfx::host::SceneScript>(session);
    pgfx::host::SceneScript& script = *live->script_;
    if (hooks.busy)
        script.SetBusyCallback([busy = std::move(hooks.busy)](pgfx::host::SceneScript& running, double seconds) {
            if (busy(seconds)) running.Interrupt("stopped");
        });
    script.SetFileReadListener(std::move(hooks.read));
    // Attached before Load, because the scene file's top level already runs Lua code; frame -1
    // stands for the time before frame 0.
    watchdog.Attach(&script);
    script.SetPluginCallListener(live.get());
    watchdog.SetFrame(-1);
    if (!script.Load(scenePath, options.scene, error)) return nullptr;
    pgfx::host::SceneSettings& settings = live->settings_;
    if (!script.ReadSettings(settings, error)) return nullptr;
    OverrideSceneSettings(options, settings, script.diagnostics());
    if (!pgfx::host::PrepareDevice(session, settings, error)) return nullptr;
    session.SetObserver(live.get());
    if (!pgfx::host::StartPlugin(session, script, error)) return nullptr;
    live->inspect_ = reinterpret_cast<int (*)(PgfxInspection*, std::uint32_t)>(session.plugin().Symbol("PGFX_Inspect"));

    // As a headless run: game_start once, before frame 0.
    session.SetFrameRate(settings.fps);
    script.SetFrameInfo(0, session.TicksForFrame(0));
    watchdog.SetFrame(0);
    if (!live->Callback("game_start", std::nullopt, error)) return nullptr;
    return live;
}

// Both listeners point at this object and the watchdog at the script, so all are unhooked first.
// The members then go in reverse order, script_ before the session_ it was built on.
SceneInProcess::~SceneInProcess() {
    watchdog_.Attach(nullptr);
    if (script_) script_->SetPluginCallListener(nullptr);
    if (session_) session_->SetObserver(nullptr);
}

// The plug-in calls made by the Lua code add up in callMs_ meanwhile. Of 10 ms in all with 4 in
// callMs_, 6 go to scene and 4 to plugin; a failed callback is timed too.
bool SceneInProcess::Callback(const char* name, std::optional<int> argument, std::string* error) {
    Clock::time_point start = Clock::now();
    callMs_ = 0;
    bool ok = script_->RunCallback(name, argument, error);
    times_.scene += Milliseconds(Clock::now() - start) - callMs_;
    times_.plugin += callMs_;
    return ok;
}

bool SceneInProcess::DeliverRoom(std::string* error) {
    Clock::time_point start = Clock::now();
    std::optional<int> room = session_->DeliverRoomEntry();
    times_.plugin += Milliseconds(Clock::now() - start);
    return !room || Callback("on_enter_room", *room, error);
}

// The same steps, in the same order, as a headless run's frame.
bool SceneInProcess::Step(std::string* error) {
    if (ended()) return true;
    // Also drops what game_start added to the times before frame 0.
    times_ = FrameTimes{};
    pgfx::host::Session& session = *session_;
    const int frame = next_;
    watchdog_.SetFrame(frame);
    session.BeginFrame(frame);
    if (!session.resizeError().empty()) {
        if (error) *error = "frame " + std::to_string(frame) + ": " + session.resizeError();
        return false;
    }
    script_->SetFrameInfo(frame, session.ticks());
    if (!DeliverRoom(error)) return false;
    if (!Callback("repeatedly_execute", std::nullopt, error)) return false;
    if (!DeliverRoom(error)) return false;

    Clock::time_point start = Clock::now();
    firstEvent_.reset();
    session.DrawFrame();
    Clock::time_point drawn = Clock::now();
    // Drawing before the first event is the host's, the rest the plug-in's: an event at 2 ms of 9
    // gives device 2 and plugin 7. With no event the whole 9 go to plugin.
    Clock::time_point events = firstEvent_.value_or(start);
    times_.device += Milliseconds(events - start);
    times_.plugin += Milliseconds(drawn - events);
    if (!session.hostDevice()->ReadBackBuffer(pixels_, error)) return false;
    times_.device += Milliseconds(Clock::now() - drawn);

    ++next_;
    // With 100 frames this holds once frame 99 is played and read back; later calls return at the
    // top, so the shutdown is not repeated.
    if (ended()) {
        session.Shutdown();
        script_->diagnostics().Finish();
    }
    return true;
}

bool SceneInProcess::Counts(unsigned& particles, unsigned& quads) const {
    if (!inspect_) return false;
    PgfxInspection record = {};
    if (!inspect_(&record, sizeof record)) return false;
    particles = record.LiveParticles;
    quads = 0;
    for (std::uint32_t drawn : record.QuadsDrawn) quads += drawn;
    return true;
}

// The clock starts after the watchdog's own work and stops before it in AfterPluginCall, so that
// work is not counted as the plug-in's.
void SceneInProcess::BeforePluginCall(const char* function, int line) {
    watchdog_.BeforePluginCall(function, line);
    callStart_ = Clock::now();
}

void SceneInProcess::AfterPluginCall() {
    callMs_ += Milliseconds(Clock::now() - callStart_);
    watchdog_.AfterPluginCall();
}

void SceneInProcess::OnEvent(int, pgfx::host::EventData) {
    if (!firstEvent_) firstEvent_ = Clock::now();
}

}  // namespace agsfx
