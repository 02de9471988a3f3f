// The watchdog on Windows: Ctrl-C and Ctrl-Break arrive through the console's
// control handler (on a thread of the system's), which wakes the watch
// thread through an event; the rest is as on the other systems.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "watchdog.h"

namespace agsfx {

namespace {

// How long a stopped run has to come back by itself before it is ended.
constexpr int kGraceMilliseconds = 3000;

std::atomic<int> gSignals{0};  // Ctrl-C and Ctrl-Break seen while a watchdog was installed
std::atomic<bool> gQuit{false};
// Wakes the watch thread, both for a signal and for quitting. It is an auto-reset event, so one
// wait uses it up and several quick signals may arrive as one wake.
HANDLE gWake = nullptr;

// Only counts and wakes; the stopping is done on the watch thread. TRUE keeps the system's default
// handler from ending the process, FALSE passes other events on.
BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    gSignals.fetch_add(1);
    if (gWake) SetEvent(gWake);
    return TRUE;
}

// The scene's Lua code raises this text when stopped; it must outlive the stop.
char gTimeoutText[64];

// %g drops needless zeros: 2.0 becomes "2" and 0.5 stays "0.5".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// The count is not reset when a watchdog goes, so this stays true after the run has ended.
bool StopWasSignalled() { return gSignals.load() != 0; }

Watchdog::Watchdog(std::string sceneName, double timeoutSeconds)
    : sceneName_(std::move(sceneName)), timeoutSeconds_(timeoutSeconds) {
    // The text and the event must be ready before the thread starts, as it uses both. They are
    // globals of this file, so one Watchdog is meant to exist at a time.
    std::snprintf(gTimeoutText, sizeof gTimeoutText, "timed out after %s s", Number(timeoutSeconds).c_str());
    gQuit.store(false);
    gWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    if (gWake) thread_ = std::thread(&Watchdog::Watch, this);
}

Watchdog::~Watchdog() {
    SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
    if (thread_.joinable()) {
        // The quit flag is set before the wake so that the woken thread sees it. The handle may be
        // closed only after the join, since the thread waits on it.
        gQuit.store(true);
        SetEvent(gWake);
        thread_.join();
    }
    if (gWake) CloseHandle(gWake);
    gWake = nullptr;
}

void Watchdog::Attach(pgfx::host::SceneScript* script) {
    std::lock_guard<std::mutex> hold(scriptLock_);
    script_ = script;
    // A script attached after the stop is interrupted at once. Stop sets its flag before taking
    // the same lock, so whichever comes second sees the other's work.
    if (script_ && stopped()) script_->Interrupt(timedOut() ? gTimeoutText : "interrupted");
}

std::string Watchdog::Reason() const { return timedOut() ? std::string(gTimeoutText) : std::string("interrupted"); }

std::string Watchdog::Where() const {
    int at = frame();
    return at < 0 ? std::string("before the first frame") : "in frame " + std::to_string(at);
}

// Without an error the stop fell between frames: "interrupted after frame 12". An error ending in
// the reason gets the place added: "a.lua:3: interrupted in frame 12". Another error is passed on
// unchanged.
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
    // The line is stored first and the function released after it, so EndNow, on seeing the
    // function, also sees its line. The name is kept as a pointer and must stay valid during the
    // call.
    line_.store(line, std::memory_order_relaxed);
    function_.store(function, std::memory_order_release);
}

void Watchdog::AfterPluginCall() { function_.store(nullptr, std::memory_order_release); }

void Watchdog::Watch() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point graceEnd{};
    // Signals counted before this thread began are taken as dealt with.
    int handled = gSignals.load();
    auto millisecondsUntil = [](Clock::time_point when) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
        return static_cast<DWORD>(left < 0 ? 0 : (left > 1000000000 ? 1000000000 : left));
    };
    for (;;) {
        DWORD wait = INFINITE;
        if (stopped()) wait = millisecondsUntil(graceEnd);
        else if (timeoutSeconds_ > 0)
            wait = millisecondsUntil(start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(timeoutSeconds_)));
        const DWORD woken = WaitForSingleObject(gWake, wait);
        if (gQuit.load()) return;
        // A timeout means one of two things: the grace period is over, or the run has used up its
        // time and is now asked to stop.
        if (woken == WAIT_TIMEOUT) {
            if (stopped()) EndNow();
            Stop(true);
            graceEnd = Clock::now() + std::chrono::milliseconds(kGraceMilliseconds);
            continue;
        }
        if (woken != WAIT_OBJECT_0) continue;
        // Goes by the count, not the wakes: two signals behind one wake stop the run in the first
        // pass and end it in the second.
        for (const int seen = gSignals.load(); handled < seen; ++handled) {
            // A second Ctrl-C does not wait for the first one to take.
            if (stopped()) EndNow();
            Stop(false);
            graceEnd = Clock::now() + std::chrono::milliseconds(kGraceMilliseconds);
        }
    }
}

void Watchdog::Stop(bool byTimeout) {
    // The reason is stored before the flag, so whoever sees stopped() also finds the right reason.
    timedOut_.store(byTimeout);
    stopped_.store(1);
    std::lock_guard<std::mutex> hold(scriptLock_);
    if (script_) script_->Interrupt(byTimeout ? gTimeoutText : "interrupted");
}

void Watchdog::EndNow() {
    std::string message = "agsfx: ";
    const char* function = function_.load(std::memory_order_acquire);
    if (function) message += sceneName_ + ":" + std::to_string(line_.load()) + ": ";
    message += Reason() + " " + Where();
    if (function)
        message += ", inside " + std::string(function) + ", which has not returned; agsfx ends now\n";
    else
        message += ", and the run did not stop by itself; agsfx ends now\n";
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 1);
    // Must not return, because Watch would carry on as if the run could still be stopped.
    for (;;) Sleep(INFINITE);
}

}  // namespace agsfx
