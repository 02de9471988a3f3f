// The host's file names: where a relative name lands, how names join, and
// the folder of a name at the root or without one (the file watch and the
// output folders depend on each).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/paths.h"
#include "common/scratch_folder.h"

namespace pgfx::host {
namespace {

TEST(Paths, JoinFolderAndAbsoluteNames) {
    const struct {
        const char *path, *base, *absolute;
    } absolute[] = {
        {"/a/b.lua", "/base", "/a/b.lua"},
        {"b.lua", "/base", "/base/b.lua"},
        {"out/x", "/base/", "/base/out/x"},
        {"../x", "/base", "/base/../x"},
    };
    for (const auto& c : absolute) EXPECT_EQ(AbsolutePath(c.path, c.base), c.absolute) << c.path;

    const struct {
        const char *path, *folder;
    } folders[] = {{"/a/b.lua", "/a"}, {"/b.lua", "/"}, {"b.lua", "."}, {"a/b/c.png", "a/b"}};
    for (const auto& c : folders) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;

    EXPECT_EQ(JoinPath("out", "frame_0000.png"), "out/frame_0000.png");
    EXPECT_EQ(JoinPath("out/", "sheet.png"), "out/sheet.png");
}

TEST(Paths, TwoRoutesToOneFileHaveOneCanonicalName) {
    const testing::ScratchFolder scratch("paths");
    std::filesystem::create_directories(scratch / "scene/sub");
    std::filesystem::create_directory_symlink(scratch / "scene", scratch / "link");
    const std::string name = CanonicalPath(scratch.file("scene/x.lua"));
    EXPECT_EQ(CanonicalPath(scratch.file("scene/sub/../x.lua")), name);
    EXPECT_EQ(CanonicalPath(scratch.file("link/./x.lua")), name);
    EXPECT_EQ(CanonicalPath(""), "");
    EXPECT_EQ(AbsolutePath("x.lua"), JoinPath(CurrentFolder(), "x.lua"));
}

}  // namespace
}  // namespace pgfx::host
