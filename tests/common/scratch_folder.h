// A scratch folder that belongs to one process: created empty under the
// system's temporary folder with a name no other process can have (mkdtemp),
// and removed with everything in it when the object goes. Two builds running
// the same test at once therefore never write into each other's files.
// Needs nothing of GoogleTest, so benchmarks and tools can use it too.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace pgfx::testing {

class ScratchFolder {
public:
    // `name` starts the folder's name (characters other than letters, digits,
    // '-', '_' and '.' become '_'); six random characters end it.
    explicit ScratchFolder(const std::string& name = "pgfx") {
        std::string safe = name;
        for (char& c : safe) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '-' || c == '_' || c == '.';
            if (!plain) c = '_';
        }
        std::string pattern = (std::filesystem::temp_directory_path() / (safe + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a scratch folder " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    operator std::filesystem::path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return std::filesystem::path(path_) / relative;
    }

    // Writes `bytes` at `relative`, creating folders on the way; returns the full path.
    std::string write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        const std::filesystem::path full = file(relative);
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return full.string();
    }

private:
    std::string path_;
};

}  // namespace pgfx::testing
