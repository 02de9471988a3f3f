// Ending a run on request, whatever it is doing: Ctrl-C (SIGINT), SIGTERM
// or the --timeout deadline stop the scene's Lua code at its next step, and
// a run that does not come back within a few seconds (the plug-in blocked
// inside a call, for instance) is ended from a second thread, with a message
// naming the frame, the plug-in function and the scene line it was in.
//
// What a stop means and says is here and in watchdog.cpp; how a stop
// arrives is the platform's: signals on Linux (watchdog_posix.cpp), the
// console's Ctrl-C and Ctrl-Break and its closing on Windows
// (watchdog_win32.cpp).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "scene/scene_script.h"

namespace agsfx {

class Watchdog final : public pgfx::host::PluginCallListener {
public:
    // Installs the handlers of SIGINT and SIGTERM (of the console's Ctrl-C,
    // Ctrl-Break and close on Windows); `timeoutSeconds` 0 for no deadline. `sceneName` is the scene as messages name it. One at a time.
    Watchdog(std::string sceneName, double timeoutSeconds);
    // Puts the previous handlers back.
    ~Watchdog() override;
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The script to interrupt (null for none); it must stay alive until
    // the next Attach or the end of the watchdog.
    void Attach(pgfx::host::SceneScript* script);
    // While `to` is set, a stop (Ctrl-C, or the deadline: `byTimeout`) is
    // handed to it instead of being taken here: on Windows, to the scene's
    // own process, whose watchdog then stops the scene's code and, should it
    // not stop, ends that process with the message naming the call it hangs
    // in. Only a receiver that does not end at all (a process held by a
    // debugger) is ended from here, twice its grace after the first stop
    // and one grace after a further one. Empty to take stops here again.
    void HandStopsTo(std::function<void(bool byTimeout)> to);
    // The frame being played: -1 before the first one (the file's top
    // level, game_start).
    void SetFrame(int frame) { frame_.store(frame, std::memory_order_relaxed); }
    int frame() const { return frame_.load(std::memory_order_relaxed); }

    // A stop was asked (signal or deadline).
    bool stopped() const { return stopped_.load() != 0; }
    bool timedOut() const { return timedOut_.load(); }
    // "interrupted" or "timed out after 5 s".
    std::string Reason() const;
    // "in frame 12", or "before the first frame".
    std::string Where() const;
    // The message of a run stopped with `error` (the script's error when it
    // stopped in Lua code, which names the line; empty when it stopped
    // between frames).
    std::string StopMessage(const std::string& error) const;

    void BeforePluginCall(const char* function, int line) override;
    void AfterPluginCall() override;

private:
    // What wakes the watchdog's thread.
    enum class Wake { Timeout, Stop, Quit };
    void Watch();
    // The platform's part: waits for a stop, the end of the watchdog or the
    // time (-1: none) to pass.
    Wake WaitForWake(int milliseconds);
    void Stop(bool byTimeout);
    // Hands the stop on, when stops are handed; false when they are not.
    bool HandOn(bool byTimeout);
    [[noreturn]] void EndNow();
    static void SetTimeoutText(double timeoutSeconds);

    std::string sceneName_;
    double timeoutSeconds_;
#ifdef _WIN32
    void* wake_ = nullptr;  // an event: set for a stop, or with quit_ for the end
    std::atomic<bool> quit_{false};
#else
    int pipe_[2] = {-1, -1};
#endif
    std::thread thread_;
    std::mutex scriptLock_;
    pgfx::host::SceneScript* script_ = nullptr;
    std::function<void(bool)> handTo_;
    std::atomic<int> frame_{-1};
    std::atomic<int> stopped_{0};
    std::atomic<bool> timedOut_{false};
    std::atomic<const char*> function_{nullptr};
    std::atomic<int> line_{0};
};

// True once SIGINT or SIGTERM (Ctrl-C on Windows) arrived while a watchdog
// was installed (for `run --watch`, which then ends rather than waiting for
// the next save).
bool StopWasSignalled();

// Writes `message` to stderr as it is and ends the process with status 1 at
// once, whatever its other threads are doing.
[[noreturn]] void EndProcessNow(const std::string& message);

}  // namespace agsfx
