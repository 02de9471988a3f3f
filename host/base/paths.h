// File names as the host's commands make and show them, through
// std::filesystem: made absolute against a folder, joined with the system's
// separator, their folder, and the one name a file goes by whatever route
// reaches it.
#pragma once

#include <string>

namespace pgfx::host {

// The folder the process works in; "." when the system cannot tell.
std::string CurrentFolder();

// `name` inside `folder`, with the system's separator ('\' on Windows)
// unless the folder already ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);

// `path` as an absolute name: as given when it is one, else inside `base`
// (the current folder when left out). On Windows a name with a drive or a
// root but not both ("D:out", "\out") is completed by the system.
std::string AbsolutePath(const std::string& path, const std::string& base);
std::string AbsolutePath(const std::string& path);

// The folder a file name is in: "." for a bare name, "/" for one at the root.
std::string FolderOf(const std::string& path);

// The name without links and "." or ".." parts, so that two routes to one
// file compare equal; as given when the system cannot resolve it.
std::string CanonicalPath(const std::string& path);

}  // namespace pgfx::host
