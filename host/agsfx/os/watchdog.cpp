#include "agsfx/os/watchdog.h"

#include <chrono>
#include <cstdio>

namespace agsfx {

namespace {

// How long a stopped run has to come back by itself before it is ended.
constexpr int kGraceMilliseconds = 3000;
// Where stops are handed on, how long the receiver has to end by itself
// before this side ends everything: after the first stop its own grace and
// as long again, after a further one (which it takes at once) one grace.
constexpr int kHandedGraceMilliseconds = 2 * kGraceMilliseconds;
constexpr int kHandedAgainMilliseconds = kGraceMilliseconds;

// The scene's Lua code raises this text when stopped; it must outlive the stop.
char gTimeoutText[64];

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

void Watchdog::SetTimeoutText(double timeoutSeconds) {
    std::snprintf(gTimeoutText, sizeof gTimeoutText, "timed out after %s s", Number(timeoutSeconds).c_str());
}

void Watchdog::Attach(pgfx::host::SceneScript* script) {
    std::lock_guard<std::mutex> hold(scriptLock_);
    script_ = script;
    if (script_ && stopped()) script_->Interrupt(timedOut() ? gTimeoutText : "interrupted");
}

void Watchdog::HandStopsTo(std::function<void(bool byTimeout)> to) {
    std::lock_guard<std::mutex> hold(scriptLock_);
    handTo_ = std::move(to);
}

bool Watchdog::HandOn(bool byTimeout) {
    std::lock_guard<std::mutex> hold(scriptLock_);
    if (!handTo_) return false;
    if (!stopped()) {
        timedOut_.store(byTimeout);
        stopped_.store(1);
    }
    handTo_(byTimeout);
    return true;
}

std::string Watchdog::Reason() const { return timedOut() ? std::string(gTimeoutText) : std::string("interrupted"); }

std::string Watchdog::Where() const {
    int at = frame();
    return at < 0 ? std::string("before the first frame") : "in frame " + std::to_string(at);
}

std::string Watchdog::StopMessage(const std::string& error) const {
    if (error.empty()) {
        int at = frame();
        return Reason() + (at < 0 ? " before the first frame" : " after frame " + std::to_string(at));
    }
    std::string reason = Reason();
    if (error.size() >= reason.size() && error.compare(error.size() - reason.size(), reason.size(), reason) == 0)
        return error + " " + Where();
    return error;
}

void Watchdog::BeforePluginCall(const char* function, int line) {
    line_.store(line, std::memory_order_relaxed);
    function_.store(function, std::memory_order_release);
}

void Watchdog::AfterPluginCall() { function_.store(nullptr, std::memory_order_release); }

void Watchdog::Watch() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point graceEnd{};
    auto millisecondsUntil = [](Clock::time_point when) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
        return static_cast<int>(left < 0 ? 0 : (left > 1000000000 ? 1000000000 : left));
    };
    for (;;) {
        int wait = -1;
        if (stopped()) wait = millisecondsUntil(graceEnd);
        else if (timeoutSeconds_ > 0)
            wait = millisecondsUntil(start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(timeoutSeconds_)));
        Wake wake = WaitForWake(wait);
        if (wake == Wake::Quit) return;
        const bool again = stopped();
        if (!(again && wake == Wake::Timeout) && HandOn(wake == Wake::Timeout)) {
            graceEnd = Clock::now() +
                       std::chrono::milliseconds(again ? kHandedAgainMilliseconds : kHandedGraceMilliseconds);
            continue;
        }
        // A second Ctrl-C does not wait for the first one to take, nor does
        // a run that let its grace run out.
        if (stopped()) EndNow();
        Stop(wake == Wake::Timeout);
        graceEnd = Clock::now() + std::chrono::milliseconds(kGraceMilliseconds);
    }
}

void Watchdog::Stop(bool byTimeout) {
    timedOut_.store(byTimeout);
    stopped_.store(1);
    std::lock_guard<std::mutex> hold(scriptLock_);
    if (script_) script_->Interrupt(byTimeout ? gTimeoutText : "interrupted");
}

void Watchdog::EndNow() {
    bool handed = false;
    {
        std::lock_guard<std::mutex> hold(scriptLock_);
        handed = static_cast<bool>(handTo_);
    }
    // The receiver knew where the run was; this side does not.
    if (handed) EndProcessNow("agsfx: " + Reason() + ", and the scene's process did not end; agsfx ends now\n");
    std::string message = "agsfx: ";
    const char* function = function_.load(std::memory_order_acquire);
    if (function) message += sceneName_ + ":" + std::to_string(line_.load()) + ": ";
    message += Reason() + " " + Where();
    if (function)
        message += ", inside " + std::string(function) + ", which has not returned; agsfx ends now\n";
    else
        message += ", and the run did not stop by itself; agsfx ends now\n";
    EndProcessNow(message);
}

}  // namespace agsfx
