// Reading a whole file, refusing what is not a regular file.
#pragma once

#include <string>

namespace pgfx::host {

// False with the reason ("No such file or directory", "is a directory", ...).
bool ReadWholeFile(const std::string& path, std::string& contents, std::string& why);

}  // namespace pgfx::host
