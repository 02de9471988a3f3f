// Which file a name reaches, whatever route it takes ("big.png",
// "./big.png", a link, another spelling of the case on Windows): the file
// system's own number for it, with the size and the time of the last write,
// which change when the file is written again.
#pragma once

#include <cstdint>
#include <string>

namespace pgfx::host {

struct FileIdentity {
    std::uint64_t volume = 0;  // the device (POSIX) or the volume's serial number (Windows)
    std::uint64_t file = 0;    // the inode, or the file index on its volume
    std::uint64_t size = 0;
    std::int64_t written = 0;  // the last write, in the system's own units

    bool SameFile(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
    bool operator==(const FileIdentity&) const = default;
};

// False with the reason when `path` names no file that can be opened.
bool IdentifyFile(const std::string& path, FileIdentity& out, std::string* why);

}  // namespace pgfx::host
