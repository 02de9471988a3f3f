// agsfx (or any program) as a child process that a test talks to while it
// runs: signals, waiting with a deadline, what it printed so far.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pgfx::testing {

class ChildProcess {
public:
    // Starts `program` with `arguments` in `where`, with `environment`
    // (NAME=value) added; stdout and stderr go to files in `where`.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& where, const std::vector<std::string>& environment = {});
    // Kills the child if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Signal(int signal);
    // The exit status once the child ended within `seconds`; a child killed
    // by a signal gives 128 + the signal.
    std::optional<int> Wait(double seconds);
    std::string Out() const;
    std::string Err() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path out_, err_;
};

// agsfx as a child process.
ChildProcess StartAgsfx(const std::vector<std::string>& arguments, const std::filesystem::path& where,
                        const std::vector<std::string>& environment = {});

// Checks `condition` every 20 ms until it holds; false when `seconds` went
// by first. Only a deadline for a test that would otherwise hang.
bool Eventually(const std::function<bool()>& condition, double seconds = 60);

}  // namespace pgfx::testing
