/*
 * Turns a backslashed path into one that exists on a case-sensitive file system. A path that
 * exists as spelled returns at once; otherwise it is split and rebuilt, scanning a directory only
 * for a component missing under its exact name. Each lookup uses the folder resolved so far, so
 * components must go left to right.
 */
#include "d3dx/windows_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace pgfx::d3dx {
namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat does not follow a final symbolic link, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // tolower is undefined for negative values other than EOF, hence the casts for bytes above
        // 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The alphabetically first entry of `folder` equal to `name` ignoring case,
// or empty. Sorting makes the choice the same whatever order readdir gives.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (SameIgnoringCase(name, entry->d_name)) matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    if (matches.empty()) return {};
    // Byte order puts capitals first: SMOKE.TGA wins over Smoke.tga.
    return *std::min_element(matches.begin(), matches.end());
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string ResolveWindowsPath(const std::string& windowsName) {
    std::string posix = windowsName;
    std::replace(posix.begin(), posix.end(), '\\', '/');
    if (posix.empty() || Exists(posix)) return posix;

    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= posix.size()) {
        const std::size_t slash = std::min(posix.find('/', start), posix.size());
        // Empty pieces are dropped: "/a//b" gives a and b, and the leading slash is restored when
        // resolved is initialised.
        if (slash > start) components.push_back(posix.substr(start, slash - start));
        start = slash + 1;
    }

    std::string resolved = posix.front() == '/' ? "/" : "";
    for (const std::string& component : components) {
        std::string next = Join(resolved, component);
        if (component != "." && component != ".." && !Exists(next)) {
            const std::string match = FindIgnoringCase(resolved, component);
            // One unmatched component discards the matches made so far.
            if (match.empty()) return posix;
            next = Join(resolved, match);
        }
        resolved = std::move(next);
    }
    return resolved;
}

}  // namespace pgfx::d3dx
