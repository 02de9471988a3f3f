/*
 * Checks by stat what the path reaches, then reads it in binary blocks of up to 64 KiB.
 */
#include "base/read_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pgfx::host {

bool ReadWholeFile(const std::string& path, std::string& contents, std::string& why) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    // Earlier failures leave contents as it was; a read error after this leaves the part read so
    // far.
    contents.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, n);
    // fread gives 0 at the end and on an error alike; ferror must tell them apart before fclose.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) why = "read error";
    return !failed;
}

}  // namespace pgfx::host
