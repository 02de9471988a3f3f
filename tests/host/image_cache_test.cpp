// The images of the room's layers: one decoding per file however a scene
// names it, a bound in bytes with the least recently used image going first,
// a file written since decoded again, and an image too large to keep shown
// without being kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/test_folders.h"
#include "image/image.h"
#include "scene/image_cache.h"

namespace {

namespace fs = std::filesystem;
using pgfx::host::ImageCache;
using pgfx::testing::ScratchFolderForTest;

// A PNG of w x h pixels of one colour.
void WriteImage(const fs::path& path, int w, int h, std::uint32_t colour) {
    pgfx::image::Image image;
    image.width = w;
    image.height = h;
    image.argb.assign(static_cast<size_t>(w) * h, colour);
    ASSERT_TRUE(pgfx::image::WritePng(path.string(), image));
}

// What a w x h image counts against the bound.
std::size_t Bytes(int w, int h) { return static_cast<std::size_t>(w) * h * 4 + sizeof(pgfx::image::Image); }

TEST(ImageCache, OneFileIsDecodedOnceHoweverItIsNamed) {
    const auto folder = ScratchFolderForTest();
    fs::create_directories(folder / "sub");
    WriteImage(folder / "big.png", 64, 32, 0xFF336699u);
    fs::create_symlink(folder / "big.png", folder / "link.png");
    fs::create_hard_link(folder / "big.png", folder / "sub" / "hard.png");
    const std::string base = folder.path();

    ImageCache cache;
    std::string why;
    const auto first = cache.Load(base + "/big.png", &why);
    ASSERT_TRUE(first) << why;
    EXPECT_EQ(first->width, 64);
    for (const std::string name : {"/./big.png", "/././big.png", "/sub/../big.png", "//big.png", "/link.png",
                                   "/sub/hard.png"}) {
        EXPECT_EQ(cache.Load(base + name, &why), first) << name;
    }
    EXPECT_EQ(cache.images(), 1u);
    EXPECT_EQ(cache.bytes(), Bytes(64, 32));

    EXPECT_FALSE(cache.Load(base + "/missing.png", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(cache.images(), 1u);
}

TEST(ImageCache, TheLeastRecentlyUsedImageGoesFirstAndTheBytesStayWithinTheBound) {
    const auto folder = ScratchFolderForTest();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) WriteImage(folder / name, 32, 32, 0xFF000000u);
    const std::string base = folder.path() + "/";
    ImageCache cache(3 * Bytes(32, 32));
    std::string why;
    const auto a = cache.Load(base + "a.png", &why);
    const auto b = cache.Load(base + "b.png", &why);
    const auto c = cache.Load(base + "c.png", &why);
    ASSERT_TRUE(a && b && c) << why;
    EXPECT_EQ(cache.Load(base + "a.png", &why), a);  // a is now the most recently used
    const auto d = cache.Load(base + "d.png", &why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(cache.images(), 3u);
    EXPECT_LE(cache.bytes(), 3 * Bytes(32, 32));
    // b went: a and d are still the ones kept, b is decoded again.
    EXPECT_EQ(cache.Load(base + "a.png", &why), a);
    EXPECT_EQ(cache.Load(base + "d.png", &why), d);
    const auto again = cache.Load(base + "b.png", &why);
    ASSERT_TRUE(again) << why;
    EXPECT_NE(again, b);
    EXPECT_NE(cache.Load(base + "c.png", &why), c) << "b's return pushed out c, the least recently used by then";
    EXPECT_EQ(b->width, 32) << "an image let go by the cache lives on while it is shown";
    EXPECT_LE(cache.bytes(), 3 * Bytes(32, 32));
}

// Saved in place (the same file, a new size and time) or as a new file
// renamed over the old name, as editors and WritePng do.
TEST(ImageCache, AFileWrittenSinceIsDecodedAgain) {
    const auto folder = ScratchFolderForTest();
    const std::string path = folder.path() + "/room.png";
    const std::string other = folder.path() + "/other.png";
    WriteImage(path, 8, 8, 0xFF0000FFu);
    ImageCache cache;
    std::string why;
    ASSERT_TRUE(cache.Load(path, &why)) << why;

    WriteImage(other, 16, 4, 0xFF00FF00u);
    std::ifstream in(other, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;  // in place: the same inode
    const auto inPlace = cache.Load(path, &why);
    ASSERT_TRUE(inPlace) << why;
    EXPECT_EQ(inPlace->width, 16);
    EXPECT_EQ(cache.images(), 1u);
    EXPECT_EQ(cache.bytes(), Bytes(16, 4));

    WriteImage(path, 2, 2, 0xFFFF0000u);  // a new file renamed over the name
    const auto renamed = cache.Load(path, &why);
    ASSERT_TRUE(renamed) << why;
    EXPECT_EQ(renamed->width, 2);
    EXPECT_EQ(renamed->argb[0], 0xFFFF0000u);
}

TEST(ImageCache, AnImageLargerThanTheBoundIsGivenButNotKept) {
    const auto folder = ScratchFolderForTest();
    WriteImage(folder / "huge.png", 64, 64, 0xFFFFFFFFu);
    WriteImage(folder / "small.png", 4, 4, 0xFFFFFFFFu);
    ImageCache cache(Bytes(32, 32));
    std::string why;
    const auto small = cache.Load(folder.path() + "/small.png", &why);
    const auto huge = cache.Load(folder.path() + "/huge.png", &why);
    ASSERT_TRUE(huge) << why;
    EXPECT_EQ(huge->width, 64);
    EXPECT_EQ(cache.images(), 1u);
    EXPECT_EQ(cache.Load(folder.path() + "/small.png", &why), small) << "the large one pushed nothing out";
}

}  // namespace
