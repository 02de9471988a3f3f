// The file names that the driver hands to the texture loads, and the files
// behind them: the six built-in textures, a few good images, malformed
// images made to be refused, and names that lead nowhere (missing, empty,
// 10,000 characters, a folder, null).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pgfx::hardening {

enum class FileKind {
    Good,       // loads, with the size given
    Refused,    // must fail to load: malformed, missing or not a file
    Unchecked,  // no expectation (text whose first bytes a loader may guess at)
};

struct FileName {
    const char* text;  // null: the script passes a null String
    FileKind kind;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Two working folders with the same files, one with all six built-in
// textures and one without the second of them, so that sessions can run
// with and without a failed preload. Removed again when destroyed.
class FileFolders {
public:
    FileFolders();
    ~FileFolders();
    FileFolders(const FileFolders&) = delete;
    FileFolders& operator=(const FileFolders&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& complete() const { return complete_; }
    const std::string& withoutSmoke() const { return withoutSmoke_; }

    // Names relative to either folder (and a few absolute ones), in a fixed order.
    const std::vector<FileName>& names() const { return names_; }

private:
    bool Build();

    bool ok_ = false;
    std::string error_;
    std::string root_;
    std::string complete_;
    std::string withoutSmoke_;
    std::vector<std::string> storage_;  // texts that names_ points into
    std::vector<FileName> names_;
};

}  // namespace pgfx::hardening
