// The folders agsfx writes into, the same for every command that writes
// frames (run, bake): the output folder made one level at a time, earlier
// frames cleared out of it, and the frames' names (paths themselves are
// base/paths.h's).
#pragma once

#include <string>
#include <vector>

namespace agsfx {

// The file name without folder and extension: "campfire" for examples/campfire.lua.
std::string Stem(const std::string& path);
bool IsFolder(const std::string& path);

// Makes `path` and the folders above it; false with a message naming the
// folder that could not be made.
bool MakeFolders(const std::string& path, std::string& error);
// Removes what an earlier run left in `folder` that this one would mix
// with: frame_NNNN.png files, and the files named in `alsoNames`.
void RemoveEarlierFrames(const std::string& folder, const std::vector<std::string>& alsoNames);
// folder/frame_NNNN.png
std::string FrameFile(const std::string& folder, int frame);

}  // namespace agsfx
