// How a stop arrives on Windows: the console's Ctrl-C and Ctrl-Break (and
// its closing), through a console control handler, which runs on a thread
// of its own; an event wakes the watchdog's thread. In a scene's own
// process (scene_process.h) the stops, the deadline of --timeout among
// them, come from the parent's watchdog instead, through two events.
#include <windows.h>

#include <atomic>

#include "agsfx/os/scene_process.h"
#include "agsfx/os/watchdog.h"

namespace agsfx {

namespace {

std::atomic<bool> gSignalled{false};
std::atomic<HANDLE> gWake{nullptr};

BOOL WINAPI OnConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: {
            gSignalled = true;
            HANDLE wake = gWake.load();
            if (wake) SetEvent(wake);
            // Windows ends the process once this returns from a close; the
            // run has until then (about five seconds) to stop by itself,
            // and the watchdog ends it sooner if it does not.
            if (type == CTRL_CLOSE_EVENT) Sleep(INFINITE);
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

bool StopWasSignalled() { return gSignalled.load(); }

Watchdog::Watchdog(std::string sceneName, double timeoutSeconds)
    : sceneName_(std::move(sceneName)), timeoutSeconds_(timeoutSeconds) {
    SetTimeoutText(timeoutSeconds);
    // Auto-reset: each SetEvent is one wake, as each byte down the pipe is on Linux.
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    gWake = static_cast<HANDLE>(wake_);
    if (!ParentLink::Get()) SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    if (wake_) thread_ = std::thread(&Watchdog::Watch, this);
}

Watchdog::~Watchdog() {
    if (!ParentLink::Get()) SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
    gWake = nullptr;
    if (thread_.joinable()) {
        quit_ = true;
        SetEvent(static_cast<HANDLE>(wake_));
        thread_.join();
    }
    if (wake_) CloseHandle(static_cast<HANDLE>(wake_));
}

Watchdog::Wake Watchdog::WaitForWake(int milliseconds) {
    HANDLE events[3] = {static_cast<HANDLE>(wake_), nullptr, nullptr};
    DWORD count = 1;
    if (ParentLink* parent = ParentLink::Get()) {
        events[1] = static_cast<HANDLE>(parent->stopEvent());
        events[2] = static_cast<HANDLE>(parent->timeoutEvent());
        count = 3;
        // The parent keeps the deadline and hands it on; the grace after a
        // stop is this one's.
        if (!stopped()) milliseconds = -1;
    }
    DWORD result = WaitForMultipleObjects(count, events, FALSE,
                                          milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
    if (quit_) return Wake::Quit;
    return result == WAIT_TIMEOUT || result == WAIT_OBJECT_0 + 2 ? Wake::Timeout : Wake::Stop;
}

void EndProcessNow(const std::string& message) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
    // Not ExitProcess: a thread stuck inside the plug-in may hold the loader
    // lock that the DLLs' detach would wait for.
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;) Sleep(INFINITE);
}

}  // namespace agsfx
