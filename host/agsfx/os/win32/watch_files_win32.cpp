// Noticing saves on Windows: the files the run read (FileWatch::Read) and
// the scene count, when their write time or size changes, when they go
// away, and when one that was asked for and missing appears. A change
// notification on the tree says when to look; the files are looked at every
// half second as well, in case a notification is missed (a network folder,
// a file system that does not send them).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "agsfx/os/watch_files.h"
#include "base/paths.h"

namespace agsfx {

namespace {

namespace fs = std::filesystem;
using pgfx::host::CanonicalPath;
using pgfx::host::FolderOf;

constexpr size_t kMaxFiles = 20000;
constexpr long long kRescanMilliseconds = 500;

long long Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FileWatch::FileWatch(const std::string& scenePath, std::vector<std::string> skip) : scene_(Key(CanonicalPath(scenePath))) {
    for (const std::string& folder : skip) skip_.push_back(Key(CanonicalPath(folder)));
    const std::string folder = FolderOf(CanonicalPath(scenePath));
    AddTree(folder, 0);
    if (folders_.empty()) {
        error_ = "cannot watch the folder " + folder;
        return;
    }
    HANDLE notification = FindFirstChangeNotificationW(
        fs::path(folder).wstring().c_str(), TRUE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
            FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (notification != INVALID_HANDLE_VALUE) notification_ = notification;
    known_ = Scan();
}

FileWatch::~FileWatch() {
    if (notification_) FindCloseChangeNotification(static_cast<HANDLE>(notification_));
}

void FileWatch::AddTree(const std::string& folder, int depth) {
    for (const std::string& skipped : skip_)
        if (Key(folder) == skipped) return;
    if (AtFolderLimit(folders_.size())) return;
    std::error_code failed;
    fs::directory_iterator entries(fs::path(folder), failed);
    if (failed) return;
    folders_.push_back(folder);
    if (depth >= kMaxDepth) return;
    std::vector<std::string> children;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (!name.empty() && name[0] != '.' && entry.is_directory(ignored)) children.push_back(entry.path().string());
    }
    for (const std::string& child : children) AddTree(child, depth + 1);
}

// The write times and sizes straight from the folder listing: std::filesystem
// goes through the C runtime's stat here, whose times are whole seconds, and
// a save of the same length within the second would go unseen.
FileWatch::Snapshot FileWatch::Scan() {
    Snapshot files;
    for (const std::string& folder : folders_) {
        WIN32_FIND_DATAW found;
        HANDLE listing = FindFirstFileExW((fs::path(folder) / L"*").wstring().c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
        if (listing == INVALID_HANDLE_VALUE) continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const fs::path file = fs::path(folder) / found.cFileName;
            const std::string key = Key(file.string());
            if (key != scene_ && !read_.count(key)) continue;
            Stamp stamp;
            stamp.time = static_cast<long long>(found.ftLastWriteTime.dwHighDateTime) << 32 |
                         found.ftLastWriteTime.dwLowDateTime;
            stamp.size = static_cast<unsigned long long>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
            stamp.path = file.string();
            files.emplace(key, stamp);
        } while (files.size() < kMaxFiles && FindNextFileW(listing, &found));
        FindClose(listing);
        if (files.size() >= kMaxFiles) break;
    }
    lastScan_ = Now();
    return files;
}

void FileWatch::StartRun() {
    if (!ok()) return;
    // Folders made since the last run are looked into too.
    std::vector<std::string> roots = {folders_.front()};
    folders_.clear();
    AddTree(roots.front(), 0);
    if (folders_.empty()) folders_ = roots;
    if (notification_) {
        HANDLE notification = static_cast<HANDLE>(notification_);
        if (WaitForSingleObject(notification, 0) == WAIT_OBJECT_0) FindNextChangeNotification(notification);
    }
    read_.clear();
    known_ = Scan();
}

bool FileWatch::Changed(std::string* what) {
    if (!ok()) return false;
    bool signalled = false;
    if (notification_) {
        HANDLE notification = static_cast<HANDLE>(notification_);
        // Once: in a folder that never stops changing the scan below is what counts.
        if (WaitForSingleObject(notification, 0) == WAIT_OBJECT_0) {
            signalled = true;
            FindNextChangeNotification(notification);
        }
    }
    if (!signalled && Now() - lastScan_ < kRescanMilliseconds) return false;
    Snapshot now = Scan();
    bool changed = false;
    for (const auto& [key, stamp] : known_) {
        if (written_.count(key)) continue;
        auto found = now.find(key);
        if (found != now.end() && found->second == stamp) continue;
        changed = true;
        if (what) *what = stamp.path;
        if (key == scene_) break;
    }
    if (!changed) {
        // A file asked for that has come, or a scene saved by an editor that
        // deleted it first and has just written it back.
        for (const auto& [key, stamp] : now)
            if (!known_.count(key) && !written_.count(key)) {
                changed = true;
                if (what) *what = stamp.path;
            }
    }
    known_ = std::move(now);
    return changed;
}

bool FileWatch::WaitForChange(int milliseconds, std::string* what) {
    if (!ok()) return false;
    if (notification_) WaitForSingleObject(static_cast<HANDLE>(notification_), static_cast<DWORD>(milliseconds));
    else Sleep(static_cast<DWORD>(milliseconds));
    return Changed(what);
}

void FileWatch::Settle() {
    if (!ok()) return;
    // Quiet means the tree looked the same for a moment; a tree that keeps
    // changing is waited for only so long.
    const long long end = Now() + kMaxSettleMilliseconds;
    long long quietSince = Now();
    Snapshot last = Scan();
    while (Now() < end) {
        Sleep(kQuietMilliseconds / 3);
        Snapshot now = Scan();
        if (now != last) quietSince = Now();
        else if (Now() - quietSince >= kQuietMilliseconds) break;
        last = std::move(now);
    }
    known_ = Scan();
}

void FileWatch::Wrote(const std::string& path) { written_.insert(Key(CanonicalPath(path))); }

void FileWatch::Read(const std::string& path) {
    const std::string key = Key(CanonicalPath(path));
    if (!read_.insert(key).second) return;
    // Its stamp now, or none: a file asked for that is not there counts when it comes.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(fs::path(path).wstring().c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Stamp stamp;
        stamp.time = static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
        stamp.size = static_cast<unsigned long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
        stamp.path = CanonicalPath(path);
        known_.emplace(key, stamp);
    }
}

}  // namespace agsfx
