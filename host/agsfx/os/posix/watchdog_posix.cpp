// How a stop arrives on Linux: SIGINT and SIGTERM, and a pipe that wakes
// the watchdog's thread.
#include "agsfx/os/watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace agsfx {

namespace {

// The type the language lets a signal handler write. Nothing here resets it, so a stop stays
// known.
volatile std::sig_atomic_t gSignalled = 0;
int gWakeFd = -1;

// Only what a signal handler may do: a flag and one byte down a pipe.
void OnSignal(int) {
    gSignalled = 1;
    if (gWakeFd >= 0) {
        char byte = 's';
        ssize_t ignored = write(gWakeFd, &byte, 1);
        (void)ignored;
    }
}

struct sigaction gPreviousInt, gPreviousTerm;

}  // namespace

bool StopWasSignalled() { return gSignalled != 0; }

Watchdog::Watchdog(std::string sceneName, double timeoutSeconds)
    : sceneName_(std::move(sceneName)), timeoutSeconds_(timeoutSeconds) {
    // Without a pipe no thread starts, but a signal still sets the flag.
    if (pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    SetTimeoutText(timeoutSeconds);
    // Set before the handlers are installed, so the first signal already finds the pipe.
    gWakeFd = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gPreviousInt);
    sigaction(SIGTERM, &action, &gPreviousTerm);
    if (pipe_[0] >= 0) thread_ = std::thread(&Watchdog::Watch, this);
}

Watchdog::~Watchdog() {
    // The old handlers return first, so a later signal no longer writes to this pipe. The thread
    // is then woken with 'q' and joined before the pipe it reads is closed.
    sigaction(SIGINT, &gPreviousInt, nullptr);
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
    gWakeFd = -1;
    if (thread_.joinable()) {
        char byte = 'q';
        ssize_t ignored = write(pipe_[1], &byte, 1);
        (void)ignored;
        thread_.join();
    }
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
}

Watchdog::Wake Watchdog::WaitForWake(int milliseconds) {
    for (;;) {
        pollfd wake = {pipe_[0], POLLIN, 0};
        int ready = poll(&wake, 1, milliseconds);
        // SA_RESTART does not resume poll, so a signal may end it early; the wait then begins
        // again with its full time.
        if (ready < 0) continue;
        if (ready == 0) return Wake::Timeout;
        char byte = 0;
        if (read(pipe_[0], &byte, 1) != 1) continue;
        return byte == 'q' ? Wake::Quit : Wake::Stop;
    }
}

// Writes directly and leaves by _exit, which runs no destructors or exit handlers, so a stuck
// thread cannot hold up the end.
void EndProcessNow(const std::string& message) {
    ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
    (void)ignored;
    _exit(1);
}

}  // namespace agsfx
