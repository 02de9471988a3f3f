/*
 * Starts a program as a child process, collects its joined stdout and stderr, and builds on that
 * to run Windows programs under Wine without a desktop. RunUnderWine first gets a display, then
 * makes sure the Wine prefix for the chosen bitness exists, then starts the command through Run
 * with an environment naming both. The order matters, because creating the prefix runs Wine itself
 * and is given the display. The display is kept in one object per process, while the prefix lies
 * on disk, shared between processes behind a file lock. Setup failures come back as status -1 with
 * the reason as output.
 */
#include "wine_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace pgfx::winecheck {
namespace fs = std::filesystem;
namespace {

std::string WindowsBuildDir(Bits bits) { return bits == Bits::x64 ? PGFX_WINDOWS64_BUILD_DIR : PGFX_WINDOWS_BUILD_DIR; }
std::string WineProgram(Bits bits) { return bits == Bits::x64 ? PGFX_WINE64_PROGRAM : PGFX_WINE_PROGRAM; }

// Child side of Run: never returns.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& directory,
                       const std::map<std::string, std::string>& environment, int outputFd) {
    // From here on the child's messages land in the log, so a failure below reaches the caller as
    // exit status 127 with the reason in the output.
    dup2(outputFd, STDOUT_FILENO);
    dup2(outputFd, STDERR_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // The directory changes before the program is looked up, so a relative argv[0] that contains a
    // slash is resolved against `directory`, not against the caller's working directory.
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s: %s\n", directory.c_str(), std::strerror(errno));
        // _exit skips static destructors and the stdio buffers copied from the parent. A plain
        // exit could run the child's copy of ~Xvfb and stop the display the parent still uses.
        _exit(127);
    }
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0].c_str(), std::strerror(errno));
    _exit(127);
}

// The display the Wine runs use: the one that the ctest fixture started for
// the whole run (display.sh), or else one of this process's own.
class Xvfb {
public:
    ~Xvfb() {
        // pid_ is above 0 only for a server this object started; a display taken over from the
        // fixture is left running. The wait reaps the child, so it does not stay behind as a
        // zombie.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The display name (":N"), or empty with *why on failure.
    std::string Display(std::string* why) {
        // Held through the whole start, so that two threads asking at once cannot launch two
        // servers.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!display_.empty()) return display_;
        // The fixture is asked before the remembered failure is returned: a shared display that
        // appears later is still found, while starting one of our own is not tried again after it
        // failed.
        display_ = Shared();
        if (!display_.empty()) return display_;
        if (!failure_.empty()) return *why = failure_, "";
        int fds[2];
        if (pipe(fds) != 0) return failure_ = *why = "pipe failed", "";
        pid_ = fork();
        if (pid_ == 0) {
            // The display goes away with this process, even when it crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            // -displayfd: Xvfb chooses a free display itself and writes its
            // number to the pipe once it accepts connections.
            const std::string fd = std::to_string(fds[1]);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execl(PGFX_XVFB_PROGRAM, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                  "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise the read below would never see
        // the end of the pipe if Xvfb quits without writing a number.
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) return failure_ = *why = "Xvfb did not start", "";
        display_ = ":" + number;
        return display_;
    }

private:
    // The fixture's display, if its Xvfb is still running.
    static std::string Shared() {
        const std::string dir = std::string(PGFX_BINARY_DIR) + "/wine/";
        std::ifstream displayFile(dir + "display"), pidFile(dir + "xvfb.pid");
        std::string number;
        long pid = 0;
        if (!(displayFile >> number) || !(pidFile >> pid) || pid <= 0) return "";
        // Signal 0 delivers nothing and only tests that the process can be signalled, so files
        // left by a fixture that has ended are ignored.
        if (kill(static_cast<pid_t>(pid), 0) != 0) return "";
        return ":" + number;
    }

    std::mutex mutex_;
    pid_t pid_ = 0;
    std::string display_;
    std::string failure_;
};

Xvfb& TheXvfb() {
    // Constructed at the first call and destroyed at normal process exit, which is when ~Xvfb
    // stops the server.
    static Xvfb xvfb;
    return xvfb;
}

std::string PrefixDir(Bits bits) {
    return std::string(PGFX_BINARY_DIR) + (bits == Bits::x64 ? "/wine/prefix64" : "/wine/prefix");
}

std::map<std::string, std::string> WineEnvironment(const std::string& display, Bits bits) {
    std::map<std::string, std::string> environment = {
        {"WINEPREFIX", PrefixDir(bits)},
        {"WINEDEBUG", "-all"},
        // No Mono or Gecko installer at prefix creation: nothing here needs them.
        {"WINEDLLOVERRIDES", "mscoree=;mshtml="},
        {"DISPLAY", display},
        // Mesa's software rasteriser under Wine's Direct3D: one thread per
        // process is plenty for these frames and keeps parallel tests from
        // starving each other.
        {"LP_NUM_THREADS", "1"},
    };
    // The 64-bit loader, for a 64-bit prefix; Wine's tools it starts
    // (wineboot, the server) follow it.
    if (bits == Bits::x64) {
        environment["WINELOADER"] = PGFX_WINE64_PROGRAM;
        environment["WINEARCH"] = "win64";
    }
    return environment;
}

// Creates the prefix once; other test processes wait on the lock meanwhile.
std::string EnsurePrefix(const std::string& display, Bits bits) {
    const std::string prefix = PrefixDir(bits);
    fs::create_directories(fs::path(prefix).parent_path());
    // The lock file lies beside the prefix, not in it, so it can be taken before the prefix
    // exists. Each bitness has its own.
    const std::string lockPath = prefix + ".lock";
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0) return "cannot open " + lockPath;
    flock(lock, LOCK_EX);
    std::string why;
    // Tested only with the lock held: system.reg marks a finished prefix, and a process that
    // waited finds it here and skips the creation.
    if (!fs::exists(prefix + "/system.reg")) {
        const auto environment = WineEnvironment(display, bits);
        RunResult boot = Run({WineProgram(bits), "wineboot", "--init"}, "", environment);
        // wineboot returns before the server has written the registry out.
        const fs::path server = fs::path(PGFX_WINE_PROGRAM).parent_path() / "wineserver";
        Run({fs::exists(server) ? server.string() : "wineserver", "-w"}, "", environment);
        // The registry file decides, not wineboot's exit status, which is not looked at; its
        // output is kept for the message.
        if (!fs::exists(prefix + "/system.reg")) {
            why = "creating the Wine prefix " + prefix + " failed:\n" + boot.output;
        }
    }
    // The runs above inherited this descriptor, and a flock lasts while a copy stays open.
    // Unlocking explicitly frees it for all copies, even if a background Wine process still holds
    // one.
    flock(lock, LOCK_UN);
    close(lock);
    return why;
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::string& directory,
              const std::map<std::string, std::string>& environment) {
    RunResult result;
    char logName[] = "/tmp/pgfx_wine_run_XXXXXX";
    // A file rather than a pipe: reading stops at its present end, whereas a pipe would stay open
    // as long as a background process started by the program held it.
    const int log = mkstemp(logName);
    if (log < 0) {
        result.output = "cannot create a temporary file";
        return result;
    }
    // The file has no name from here on and vanishes with its last descriptor, even after a crash.
    unlink(logName);
    const pid_t pid = fork();
    if (pid == 0) Exec(argv, directory, environment, log);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) {
        result.output = "cannot start " + argv[0];
        close(log);
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child wrote through the same open file, so the shared offset stands at the end of its
    // output; without the rewind nothing would be read.
    lseek(log, 0, SEEK_SET);
    if (WIFSIGNALED(status)) result.output = argv[0] + " was killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
    char buffer[4096];
    ssize_t n;
    while ((n = read(log, buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(log);
    return result;
}

std::string WindowsPath(const std::string& linuxPath) {
    // "/tmp/a/../b.png" becomes "Z:\tmp\b.png". A relative path is resolved against this process's
    // working directory, not the one a run is given.
    std::string path = "Z:" + fs::absolute(linuxPath).lexically_normal().string();
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string AgsfxExePath(Bits bits) { return WindowsBuildDir(bits) + "/agsfx.exe"; }
std::string WindowsDllPath(Bits bits) { return WindowsBuildDir(bits) + "/ags_Pellborn_GFX.dll"; }

std::string WhyWineIsUnavailable(Bits bits) {
    // Tested first, because with an empty build directory the paths below would point into the
    // root, as in "/agsfx.exe".
    if (WindowsBuildDir(bits).empty()) {
        return bits == Bits::x64 ? "no 64-bit Windows build given (configure with -DPGFX_WINDOWS64_BUILD_DIR=<build-win64>)"
                                 : "no Windows build given (configure with -DPGFX_WINDOWS_BUILD_DIR=<build-win>)";
    }
    if (!fs::exists(AgsfxExePath(bits))) return AgsfxExePath(bits) + " is missing: build the Windows target first";
    if (!fs::exists(WindowsDllPath(bits))) return WindowsDllPath(bits) + " is missing: build the Windows target first";
    if (WineProgram(bits).empty()) {
        return bits == Bits::x64 ? "Wine's 64-bit loader is not installed (Debian: wine64)"
                                 : "wine is not installed (Debian: wine wine32:i386)";
    }
    if (std::string(PGFX_XVFB_PROGRAM).empty()) return "Xvfb is not installed (Debian: xvfb xauth)";
    return "";
}

bool WineRequired() {
    const char* value = std::getenv("PGFX_REQUIRE_WINE");
    // Only the exact value 1 counts; unset, empty or "true" gives false.
    return value && std::string(value) == "1";
}

RunResult RunUnderWine(const std::vector<std::string>& argv, const std::string& directory, Bits bits,
                       const std::string& dllOverrides) {
    std::string why;
    const std::string display = TheXvfb().Display(&why);
    if (display.empty()) return RunResult{-1, why};
    why = EnsurePrefix(display, bits);
    if (!why.empty()) return RunResult{-1, why};
    std::vector<std::string> command = {WineProgram(bits)};
    command.insert(command.end(), argv.begin(), argv.end());
    auto environment = WineEnvironment(display, bits);
    // Appended with a semicolon so that the defaults stay in force: "d3dx9_43=d" gives
    // "mscoree=;mshtml=;d3dx9_43=d".
    if (!dllOverrides.empty()) environment["WINEDLLOVERRIDES"] += ";" + dllOverrides;
    return Run(command, directory, environment);
}

}  // namespace pgfx::winecheck
