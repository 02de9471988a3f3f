/*
 * Prepares the folder that frames go into and names the files. RemoveEarlierFrames recognises the
 * names FrameFile makes, so the two must change together.
 */
#include "agsfx/output/output_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/paths.h"

namespace agsfx {

namespace fs = std::filesystem;

std::string Stem(const std::string& path) { return fs::path(path).stem().string(); }

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool MakeFolders(const std::string& path, std::string& error) {
    // One folder at a time, so that the message names the one that failed.
    fs::path part;
    std::error_code why, ignored;
    for (const fs::path& piece : fs::path(path)) {
        part /= piece;
        // A root such as "/" cannot be created; "/a/b" is tried as "/a", then "/a/b".
        if (part == part.root_path() || part == part.root_name() || fs::is_directory(part, why)) continue;
        // A folder that another process made in the meantime is no failure; a file in its place is
        // caught by the check after the loop.
        if (!fs::create_directory(part, why) && why && !fs::exists(part, ignored)) {
            error = "cannot create the folder " + part.string() + ": " + why.message();
            return false;
        }
    }
    if (!fs::is_directory(path, why)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

void RemoveEarlierFrames(const std::string& folder, const std::vector<std::string>& alsoNames) {
    std::error_code error;
    // Collected first, so that nothing is removed while the iterator walks the folder.
    std::vector<fs::path> stale;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only digits may stand between "frame_" and ".png": in "frame_0012.png" the first other
        // character is at 10, which is 14 - 4, while "frame_12a.png" is kept.
        bool frame = name.size() > 10 && name.rfind("frame_", 0) == 0 && name.substr(name.size() - 4) == ".png" &&
                     name.find_first_not_of("0123456789", 6) == name.size() - 4;
        bool named = false;
        for (const std::string& also : alsoNames) named = named || name == also;
        if (frame || named) stale.push_back(entry.path());
    }
    for (const fs::path& path : stale) fs::remove(path, error);
}

std::string FrameFile(const std::string& folder, int frame) {
    char name[32];
    // Four digits are a minimum: frame 12345 keeps all five.
    std::snprintf(name, sizeof name, "frame_%04d.png", frame);
    return pgfx::host::JoinPath(folder, name);
}

}  // namespace agsfx
