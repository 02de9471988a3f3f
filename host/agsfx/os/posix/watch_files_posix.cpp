// Noticing saves on Linux: inotify watches on the scene's folder tree. Its
// events do not say which program made them, so reads are not taken from
// them: the run tells what it read (FileWatch::Read).
#include "agsfx/os/watch_files.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/paths.h"

namespace agsfx {

namespace {

namespace fs = std::filesystem;
using pgfx::host::CanonicalPath;
using pgfx::host::FolderOf;

// A save may be a write in place, seen when the file is closed, or a finished file renamed over
// the old one, so both kinds are asked for.
constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE |
                                      IN_DELETE_SELF;

}  // namespace

FileWatch::FileWatch(const std::string& scenePath, std::vector<std::string> skip) : scene_(CanonicalPath(scenePath)) {
    // Has to be filled before AddTree, which compares folders with it.
    for (const std::string& folder : skip) skip_.push_back(CanonicalPath(folder));
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        error_ = std::string("cannot watch files: ") + std::strerror(errno);
        return;
    }
    AddTree(FolderOf(scene_), 0);
    if (folders_.empty()) {
        error_ = "cannot watch the folder " + FolderOf(scene_) + ": " + std::strerror(errno);
        close(fd_);
        // A negative descriptor marks a watch that failed; the methods that use it test for that
        // first.
        fd_ = -1;
    }
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) close(fd_);
}

// Watches a folder, then its subfolders down to kMaxDepth. A skipped folder takes its whole
// subtree with it, and one that cannot be watched is passed over. The watch is added before the
// listing, so a subfolder made in between still raises an event.
void FileWatch::AddTree(const std::string& folder, int depth) {
    for (const std::string& skipped : skip_)
        if (folder == skipped) return;
    if (AtFolderLimit(folders_.size())) return;
    int wd = inotify_add_watch(fd_, folder.c_str(), kFileEvents | IN_ONLYDIR);
    if (wd < 0) return;
    folders_[wd] = folder;
    if (depth >= kMaxDepth) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    // Gathered first so that the folder is closed before the recursion, which then holds one open
    // at a time.
    std::vector<std::string> children;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string child = folder == "/" ? "/" + std::string(entry->d_name) : folder + "/" + entry->d_name;
        std::error_code ignored;
        // Some file systems do not report an entry's type, and only then is the path itself looked
        // up.
        if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && fs::is_directory(child, ignored)))
            children.push_back(child);
    }
    closedir(dir);
    for (const std::string& child : children) AddTree(child, depth + 1);
}

// Empties the queue of events; the descriptor does not block, so read fails once nothing is left.
// With `report` false the changes are dropped, but folders_ and writes_ are still kept up to date.
// `what` gets the first changed file that matters.
bool FileWatch::Take(bool report, std::string* what) {
    bool changed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Moves on before the tests, so each continue below reaches the next event. The length
            // covers the padded name: a 16-byte header with 16 bytes of name advances 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // The system dropped events, so any file may have changed; `what` is left alone.
                changed = true;
                continue;
            }
            auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) continue;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF)) {
                // IN_IGNORED is the last event of a watch, so its entry is kept until then.
                if (event->mask & IN_IGNORED) folders_.erase(folder);
                continue;
            }
            if (!event->len) continue;
            std::string path = folder->second + "/" + event->name;
            if (event->mask & IN_ISDIR) {
                // Starting one level above the limit watches the new folder and its direct
                // subfolders, no deeper.
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && event->name[0] != '.') AddTree(path, kMaxDepth - 1);
                continue;
            }
            // Counted ahead of the filters below, so Settle notices activity in files the run
            // never read.
            ++writes_;
            if (event->mask & IN_CREATE) continue;  // its write or rename follows
            // A file the run wrote itself must not start the next run, or the runs would never
            // end.
            if (written_.count(path)) continue;
            if (path == scene_ || read_.count(Key(path))) {
                if (!changed && what) *what = path;
                changed = true;
            }
        }
    }
    return report && changed;
}

// Call before the run reports its reads: it drops pending events and the last run's reads. Saves
// made during the run stay queued for Changed.
void FileWatch::StartRun() {
    if (fd_ < 0) return;
    Take(false, nullptr);
    read_.clear();
}

bool FileWatch::Changed(std::string* what) { return fd_ >= 0 && Take(true, what); }

// May return false before the time is up, when the events that woke it concern no file of the run.
bool FileWatch::WaitForChange(int milliseconds, std::string* what) {
    if (fd_ < 0) return false;
    pollfd ready = {fd_, POLLIN, 0};
    return poll(&ready, 1, milliseconds) > 0 && Changed(what);
}

void FileWatch::Wrote(const std::string& path) { written_.insert(CanonicalPath(path)); }

void FileWatch::Read(const std::string& path) { read_.insert(Key(CanonicalPath(path))); }

void FileWatch::Settle() {
    if (fd_ < 0) return;
    // Reads (which never stop while something polls a file here) do not
    // count as activity, and a folder that keeps changing is waited for only
    // so long.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxSettleMilliseconds);
    // Starts at now, so even an idle folder is watched for the full quiet time.
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready = {fd_, POLLIN, 0};
        poll(&ready, 1, kQuietMilliseconds / 3);
        writes_ = 0;
        Take(false, nullptr);
        auto now = std::chrono::steady_clock::now();
        if (writes_) quietSince = now;
        else if (now - quietSince >= std::chrono::milliseconds(kQuietMilliseconds)) return;
    }
}

}  // namespace agsfx
