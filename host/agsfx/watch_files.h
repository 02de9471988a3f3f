// Noticing that a scene was saved: inotify watches on the scene's folder and
// its subfolders. The files a run read (the scene, its textures and
// backgrounds) are learnt from the reads themselves, as inotify reports
// them, so that whatever a scene loads under its folder is watched without
// the host having to list it; a change to one of them, or to the scene,
// counts. Files that are only written (frames, saved pictures) never do.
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

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    int fd() const { return fd_; }

    // A run starts: what is queued is taken in and the files read so far forgotten.
    void StartRun();
    // Takes in what is queued; true when the scene or a file read since
    // StartRun changed (the changed file's name in *what).
    bool Changed(std::string* what = nullptr);
    // Waits until the folder has been quiet for a moment, so that an editor's
    // save in several steps (a rename, a write) counts once.
    void Settle();

private:
    void AddTree(const std::string& folder, int depth);
    bool Take(bool report, std::string* what);

    int fd_ = -1;
    std::string error_;
    std::string scene_;
    std::vector<std::string> skip_;
    std::map<int, std::string> folders_;
    std::set<std::string> read_;
    bool limitWarned_ = false;
    int writes_ = 0;  // files written, moved or deleted, as Take saw them
};

// agsfx run --watch: runs `run` once, then again whenever the scene or a file
// it read changes, until Ctrl-C or SIGTERM. Returns the last run's status
// when stopped during a run, else 0.
int WatchRuns(const std::string& scenePath, std::vector<std::string> skip, const std::function<int()>& run);

}  // namespace agsfx
