// Noticing that a scene was saved: the scene's folder and its subfolders are
// watched, and a change to the scene or to a file the run read counts; files
// that are only written (frames, saved pictures) never do.
//
// On Linux (watch_files_posix.cpp) inotify watches the tree and the files a
// run read (the scene, its textures and backgrounds) are learnt from the
// reads themselves, so that whatever a scene loads under its folder is
// watched without the host having to list it. Windows reports no reads
// (watch_files_win32.cpp): there every file of a kind a scene loads (Lua,
// images) that was in the tree when the run started stands for one it may
// have read, and a file agsfx wrote itself does not count.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace agsfx {

class FileWatch {
public:
    // Watches the tree under the folder of `scenePath`, leaving out hidden
    // folders and `skip` (the run's own output).
    FileWatch(const std::string& scenePath, std::vector<std::string> skip);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A run starts: what is queued is taken in and the files read so far forgotten.
    void StartRun();
    // Takes in what is queued; true when the scene or a file read since
    // StartRun changed (the changed file's name in *what).
    bool Changed(std::string* what = nullptr);
    // Waits until the folder has been quiet for a moment, so that an editor's
    // save in several steps (a rename, a write) counts once.
    void Settle();
    // Waits at most `milliseconds` for a change; Changed's answer.
    bool WaitForChange(int milliseconds, std::string* what = nullptr);
    // agsfx itself wrote `path` (a saved frame): its changes never count.
    void Wrote(const std::string& path);

private:
    void AddTree(const std::string& folder, int depth);
    std::string error_;
    std::string scene_;
    std::vector<std::string> skip_;
    std::set<std::string> written_;
    bool limitWarned_ = false;

#ifdef _WIN32
    struct Stamp {
        long long time = 0;
        unsigned long long size = 0;
        bool operator==(const Stamp& other) const { return time == other.time && size == other.size; }
    };
    using Snapshot = std::map<std::string, Stamp>;
    Snapshot Scan();
    std::vector<std::string> folders_;
    Snapshot known_;         // the files there when the run started, as they were
    void* notification_ = nullptr;  // a change notification on the scene's folder tree
    long long lastScan_ = 0;
#else
    bool Take(bool report, std::string* what);
    int fd_ = -1;
    std::map<int, std::string> folders_;
    std::set<std::string> read_;
    int writes_ = 0;  // files written, moved or deleted, as Take saw them
#endif
};

// agsfx run --watch: runs `run` once, then again whenever the scene or a file
// it read changes, until Ctrl-C or SIGTERM. Returns the last run's status
// when stopped during a run, else 0.
int WatchRuns(const std::string& scenePath, std::vector<std::string> skip, const std::function<int()>& run);

}  // namespace agsfx
