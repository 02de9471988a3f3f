/*
 * Starts a program with fork and exec and follows it until it ends. The pid and the stored exit
 * status are the shared state: once the status is set the child has been reaped, and no later call
 * signals or waits for that pid again. Output goes through files, so it can be read while the
 * child still runs.
 */
#include "common/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/agsfx_runner.h"

namespace pgfx::testing {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const fs::path& where, const std::vector<std::string>& environment)
    : out_(where / ".child_stdout"), err_(where / ".child_stderr") {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    // The parent leaves here, also when fork failed; the pid of -1 then makes the other methods do
    // nothing.
    if (pid_ != 0) return;
    // The child: its own folder, output files and environment, then the program.
    if (chdir(where.c_str()) != 0) _exit(127);
    int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // putenv keeps the pointer, which stays valid until execv replaces the process.
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    // Zero means no overwrite: a value already set wins.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
}

void ChildProcess::Signal(int signal) {
    // A pid of -1 would address every process, and a reaped pid may belong to another one.
    if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(double seconds) {
    if (status_ || pid_ <= 0) return status_;
    Eventually(
        [&] {
            int status;
            if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
            // For example, SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        seconds);
    return status_;
}

std::string ChildProcess::Out() const { return ReadFile(out_); }
std::string ChildProcess::Err() const { return ReadFile(err_); }

ChildProcess StartAgsfx(const std::vector<std::string>& arguments, const fs::path& where,
                        const std::vector<std::string>& environment) {
    return ChildProcess(PGFX_AGSFX_PATH, arguments, where, environment);
}

bool Eventually(const std::function<bool()>& condition, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Checked before the clock, so the condition runs at least once.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace pgfx::testing
