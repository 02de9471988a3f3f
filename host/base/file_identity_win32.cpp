// File identities on Windows: the volume's serial number and the file's
// index on it, as GetFileInformationByHandle gives them.
#include <windows.h>

#include "base/file_identity.h"
#include "base/fail.h"

namespace pgfx::host {

bool IdentifyFile(const std::string& path, FileIdentity& out, std::string* why) {
    // Attributes only, sharing everything: a file another program has open
    // can still be told apart.
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(why, "cannot be opened (error " + std::to_string(GetLastError()) + ")");
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!known) return Fail(why, "cannot be examined (error " + std::to_string(error) + ")");
    out.volume = info.dwVolumeSerialNumber;
    out.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.written = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                            info.ftLastWriteTime.dwLowDateTime);
    return true;
}

}  // namespace pgfx::host
