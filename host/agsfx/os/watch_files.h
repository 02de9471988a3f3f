// Noticing that a scene was saved: the scene's folder and its subfolders are
// watched, and a change to the scene or to a file the run itself read (or
// asked for and did not find) counts; what other programs read there, and
// files that are only written (frames, saved pictures), never do. The run
// tells the watch what it reads (Read: SceneScript's file-read listener),
// on every system alike.
//
// On Linux (watch_files_posix.cpp) inotify reports the tree's changes; on
// Windows (watch_files_win32.cpp) a change notification on the tree says
// when to compare the read files' write times and sizes.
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
    // The run read (or asked for) `path`, absolute.
    void Read(const std::string& path);
    // A change seen while a run was still going (its code was stopped for
    // it): kept for the watcher to start the next run at once.
    void KeepChange(const std::string& what) { kept_ = what; }
    bool TakeKeptChange(std::string* what) {
        if (kept_.empty()) return false;
        if (what) *what = kept_;
        kept_.clear();
        return true;
    }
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
    // How much of the tree is watched, the same on every system: enough for
    // any scene's folder; a larger tree (a scene in a home folder) is watched
    // only this far.
    static constexpr int kMaxDepth = 6;
    static constexpr size_t kMaxFolders = 500;
    // Settle: quiet means no change for kQuietMilliseconds, waited for at most
    // kMaxSettleMilliseconds.
    static constexpr int kQuietMilliseconds = 150;
    static constexpr int kMaxSettleMilliseconds = 1000;
    // The key a path is known by: its letters' case left out, since the
    // plug-in finds its files without regard to case (and Windows' names are
    // the same whatever their case), so a save under another spelling of a
    // name the run asked for counts too.
    static std::string Key(std::string path);
    // Whether `folders` folders are as many as are watched; says so once.
    bool AtFolderLimit(size_t folders);

    void AddTree(const std::string& folder, int depth);
    std::string error_;
    std::string scene_;
    std::vector<std::string> skip_;
    std::set<std::string> written_;
    std::set<std::string> read_;  // what the run read, by Key
    std::string kept_;
    bool limitWarned_ = false;

#ifdef _WIN32
    struct Stamp {
        long long time = 0;
        unsigned long long size = 0;
        std::string path;  // as found, for messages
        bool operator==(const Stamp& other) const { return time == other.time && size == other.size; }
    };
    using Snapshot = std::map<std::string, Stamp>;  // by Key(path)
    Snapshot Scan();
    std::vector<std::string> folders_;
    Snapshot known_;         // the files there when the run started, as they were
    void* notification_ = nullptr;  // a change notification on the scene's folder tree
    long long lastScan_ = 0;
#else
    bool Take(bool report, std::string* what);
    int fd_ = -1;
    std::map<int, std::string> folders_;
    int writes_ = 0;  // files written, moved or deleted, as Take saw them
#endif
};

// agsfx run --watch: runs `run` once, then again whenever the scene or a file
// it read changes, until Ctrl-C or SIGTERM. `run` is handed the watch, to
// tell it what it reads and to look at while its code runs long. Returns the
// last run's status when stopped during a run, else 0.
int WatchRuns(const std::string& scenePath, std::vector<std::string> skip, const std::function<int(FileWatch&)>& run);

}  // namespace agsfx
