/*
 * Works on names as strings through std::filesystem, taking errors as std::error_code so that a
 * failed lookup gives a fallback name instead of an exception.
 */
#include "base/paths.h"

#include <filesystem>
#include <system_error>

namespace pgfx::host {

namespace fs = std::filesystem;

std::string CurrentFolder() {
    std::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? std::string(".") : here.string();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    const char separator = static_cast<char>(fs::path::preferred_separator);
    // Either '/' or the preferred separator counts as an ending; an empty folder still gets one,
    // so "" and "a" give "/a" on POSIX.
    if (!folder.empty() && (folder.back() == '/' || folder.back() == separator)) return folder + name;
    return folder + separator + name;
}

std::string AbsolutePath(const std::string& path, const std::string& base) {
    const fs::path given(path);
    if (given.is_absolute()) return path;
    // Joining "D:out" to base would leave the drive in mid-name, so fs::absolute completes it,
    // from the system's current folder and not from base.
    if (given.has_root_name() || given.has_root_directory()) {
        std::error_code error;
        const fs::path completed = fs::absolute(given, error);
        return error || completed.empty() ? path : completed.string();
    }
    return JoinPath(base, path);
}

std::string AbsolutePath(const std::string& path) { return AbsolutePath(path, CurrentFolder()); }

std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string CanonicalPath(const std::string& path) {
    std::error_code ignored;
    const fs::path canonical = fs::weakly_canonical(fs::path(path), ignored);
    return canonical.empty() ? path : canonical.string();
}

}  // namespace pgfx::host
