// agsfx play's scene on Windows: every start in a process of its own
// (os/scene_process.h), whose copy of the plug-in goes with it when the
// start is done with. The window stays this process's: the scene's process
// plays a frame when asked and leaves its pixels in memory both processes
// see, and says as it goes what the run reads and when its code runs long,
// which this side hands to the play loop's hooks. Of the scene's settings
// only what the window reads crosses: the size, the rate and the frames.
#include <cstring>
#include <filesystem>
#include <system_error>

#include "agsfx/os/scene_process.h"
#include "agsfx/os/watchdog.h"
#include "agsfx/window/play_scene.h"
#include "base/fail.h"
#include "base/paths.h"

namespace agsfx {

namespace {

using pgfx::host::Fail;

struct StartedNote {
    std::int32_t width = 0, height = 0, frames = 0;
    double fps = 0;
};

// A Failed message: the frame the scene's watchdog was at, then the error.
std::string FailedMessage(int frame, const std::string& error) { return Bytes(std::int32_t{frame}) + error; }

class SceneInChild final : public LiveScene {
public:
    SceneInChild(Watchdog& watchdog, Hooks hooks) : watchdog_(watchdog), hooks_(std::move(hooks)) {}
    ~SceneInChild() override { watchdog_.HandStopsTo(nullptr); }

    // The process started and the scene in it, up to game_start, as SceneInProcess::Start.
    bool Begin(std::string* error) {
        watchdog_.SetFrame(-1);
        process_ = SceneProcess::Start(error);
        if (!process_) return false;
        watchdog_.HandStopsTo([this](bool byTimeout) { process_->HandStop(byTimeout); });
        SceneMessage answer;
        StartedNote note;
        if (!Await(answer, error)) return false;
        if (answer.kind != SceneSays::Started || !FromBytes(answer.data, note))
            return Fail(error, "the scene's process did not say that the scene started");
        settings_.width = note.width;
        settings_.height = note.height;
        settings_.frames = note.frames;
        settings_.fps = note.fps;
        watchdog_.SetFrame(0);
        pixels_.assign(static_cast<size_t>(note.width) * static_cast<size_t>(note.height), 0xFF000000u);
        return process_->ShareFrames(pixels_.size() * sizeof(std::uint32_t), error);
    }

    bool Step(std::string* error) override {
        if (ended()) return true;
        watchdog_.SetFrame(next_);
        // A process that has gone says so in Await.
        process_->Send(SceneSays::Step);
        SceneMessage answer;
        if (!Await(answer, error)) return false;
        if (answer.kind != SceneSays::Played || !FromBytes(answer.data, times_))
            return Fail(error, "the scene's process did not say that it played the frame");
        std::memcpy(pixels_.data(), process_->frames(), pixels_.size() * sizeof(std::uint32_t));
        ++next_;
        return true;
    }

    // The Windows DLL has no inspection entry point.
    bool Counts(unsigned&, unsigned&) const override { return false; }

private:
    // The answer to what was asked, taking in meanwhile what the scene's
    // process says as it goes; false with *error when the scene failed or
    // the process ended without an answer.
    bool Await(SceneMessage& answer, std::string* error) {
        for (;;) {
            if (process_->Receive(-1, answer) == SceneProcess::Next::Ended) {
                // Stopped, and ended by its watchdog because the stop did
                // not take: its last words are said, and play ends as it does.
                if (watchdog_.stopped()) EndProcessNow("");
                return Fail(error, process_->UnexpectedEnd());
            }
            if (answer.kind == SceneSays::Read) {
                if (hooks_.read) hooks_.read(answer.data);
            } else if (answer.kind == SceneSays::Busy) {
                BusyNote note;
                FromBytes(answer.data, note);
                watchdog_.SetFrame(note.frame);
                if (hooks_.busy && hooks_.busy(note.seconds)) process_->StopCode();
            } else if (answer.kind == SceneSays::Failed) {
                std::int32_t frame = -1;
                FromBytes(answer.data, frame);
                watchdog_.SetFrame(frame);
                return Fail(error, answer.data.size() > sizeof frame ? answer.data.substr(sizeof frame) : "");
            } else {
                return true;
            }
        }
    }

    Watchdog& watchdog_;
    const Hooks hooks_;
    std::unique_ptr<SceneProcess> process_;
};

}  // namespace

std::unique_ptr<LiveScene> LiveScene::Start(const Options&, const std::string&, const std::string&,
                                            Watchdog& watchdog, Hooks hooks, std::string* error) {
    auto scene = std::make_unique<SceneInChild>(watchdog, std::move(hooks));
    if (!scene->Begin(error)) return nullptr;
    return scene;
}

int PlayForParent(const Options& options, const std::string& pluginPath, ParentLink& parent) {
    // The names the window's process resolved, resolved the same way.
    const std::string scenePath = pgfx::host::AbsolutePath(options.scene);
    std::error_code entered;
    std::filesystem::current_path(pgfx::host::FolderOf(scenePath), entered);
    Watchdog watchdog(options.scene, options.timeout);
    std::string error;
    if (entered) {
        parent.Send(SceneSays::Failed, FailedMessage(-1, "cannot enter the scene's folder " +
                                                             pgfx::host::FolderOf(scenePath) + ": " + entered.message()));
        return 1;
    }
    LiveScene::Hooks hooks;
    hooks.read = [&parent](const std::string& path) { parent.Send(SceneSays::Read, path); };
    hooks.busy = [&parent, &watchdog](double seconds) {
        parent.Send(SceneSays::Busy, Bytes(BusyNote{seconds, watchdog.frame()}));
        return parent.TakeCodeStop();
    };
    std::unique_ptr<SceneInProcess> live =
        SceneInProcess::Start(options, pluginPath, scenePath, watchdog, std::move(hooks), &error);
    if (!live) {
        parent.Send(SceneSays::Failed, FailedMessage(watchdog.frame(), error));
        return 1;
    }
    const pgfx::host::SceneSettings& settings = live->settings();
    StartedNote started;
    started.width = settings.width;
    started.height = settings.height;
    started.frames = settings.frames;
    started.fps = settings.fps;
    parent.Send(SceneSays::Started, Bytes(started));

    // Each frame asked for, until the window lets this start go.
    void* frames = nullptr;
    const size_t bytes = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height) * sizeof(std::uint32_t);
    for (SceneMessage command; parent.Receive(command);) {
        if (command.kind == SceneSays::Frames) {
            frames = parent.MapFrames(command);
        } else if (command.kind == SceneSays::Step) {
            if (!frames) {
                parent.Send(SceneSays::Failed, FailedMessage(watchdog.frame(), "cannot see the frames the window shares"));
            } else if (!live->Step(&error)) {
                parent.Send(SceneSays::Failed, FailedMessage(watchdog.frame(), error));
            } else {
                // A frame of another size (host.resize) is not shown, as on
                // Linux: the window keeps the last one.
                if (live->pixels().size() * sizeof(std::uint32_t) == bytes)
                    std::memcpy(frames, live->pixels().data(), bytes);
                parent.Send(SceneSays::Played, Bytes(live->times()));
            }
        }
    }
    return 0;
}

}  // namespace agsfx
