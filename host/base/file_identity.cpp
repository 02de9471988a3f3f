// File identities on POSIX systems: the device and inode of stat.
#include "base/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/fail.h"

namespace pgfx::host {

bool IdentifyFile(const std::string& path, FileIdentity& out, std::string* why) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return Fail(why, std::strerror(errno));
    out.volume = static_cast<std::uint64_t>(info.st_dev);
    out.file = static_cast<std::uint64_t>(info.st_ino);
    out.size = static_cast<std::uint64_t>(info.st_size);
    out.written = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

}  // namespace pgfx::host
