// Writing PNG files safely, comparing images with tolerance and a mask, and
// the images a failed comparison leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/image.h"
#include "image/image_fixtures.h"

namespace pgfx::testing {
namespace {

// Writes images with WritePng and WriteComparisonImages into a temporary folder, reads them back
// with LoadImageFile, and checks image::Compare on small flat pictures. FilesIn lists what a call
// left in the folder, so a stray temporary file shows up as an extra name. It sorts the names
// because directory iteration has no fixed order, and the tests compare the list with an exact,
// alphabetical one.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WritePng, RoundTripKeepsEveryTexelAndLeavesNoTemporaryFile) {
    TempDir dir;
    const image::Image pattern = PatternImage();
    std::string error;
    ASSERT_TRUE(image::WritePng(dir.file("out.png"), pattern, &error)) << error;

    image::Image back;
    ASSERT_TRUE(image::LoadImageFile(dir.file("out.png"), back, &error)) << error;
    EXPECT_EQ(back.width, pattern.width);
    EXPECT_EQ(back.height, pattern.height);
    EXPECT_EQ(back.argb, pattern.argb);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"out.png"});
}

TEST(WritePng, FailureLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string target = dir.file("keep.png");
    ASSERT_TRUE(image::WritePng(target, PatternImage()));

    // Eleven texels for a 4x3 picture: the size and the texel count disagree.
    image::Image wrongCount = PatternImage();
    wrongCount.argb.pop_back();
    image::Image empty;
    std::string error;
    EXPECT_FALSE(image::WritePng(target, wrongCount, &error));
    // `error` is shared by the calls that follow and is not cleared between them, so only the
    // first failure can be checked for a message this way.
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(image::WritePng(target, empty, &error));
    EXPECT_FALSE(image::WritePng(dir.file("no/such/folder/x.png"), PatternImage(), &error));

    image::Image back;
    ASSERT_TRUE(image::LoadImageFile(target, back));
    // After three failed writes the first picture must still load whole. The listing below also
    // shows that no folder was created for the missing path.
    EXPECT_EQ(back.argb, PatternImage().argb);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"keep.png"});
}

image::Image Flat(int w, int h, std::uint32_t argb) {
    image::Image image;
    image.width = w;
    image.height = h;
    // The cast comes before the multiplication, so the product is computed as size_t and not as
    // int.
    image.argb.assign(static_cast<std::size_t>(w) * h, argb);
    return image;
}

TEST(Compare, ToleranceAndIgnoreMask) {
    const image::Image expected = Flat(3, 2, 0x80402010u);
    image::Image actual = expected;
    actual.argb[1] = 0x80402013u;  // blue off by 3
    actual.argb[4] = 0x7F402010u;  // alpha off by 1

    std::vector<std::uint8_t> ignoreSecond(6, 0);
    ignoreSecond[1] = 1;
    // Texel 1 differs by 3 and texel 4 by 1, taking the largest channel difference of each.
    // `differing` counts texels above the tolerance, while `largest` also covers those within it:
    // tolerance 3 gives 0 and 3. Masking texel 1 removes it from both, leaving 0 and 1. An empty
    // mask ignores nothing.
    const struct {
        const char* name;
        int tolerance;
        std::vector<std::uint8_t> ignore;
        bool same;
        int differing;
        int largest;
    } cases[] = {
        {"exact", 0, {}, false, 2, 3},
        {"alpha within", 1, {}, false, 1, 3},
        {"all within", 3, {}, true, 0, 3},
        {"masked", 1, ignoreSecond, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const image::Comparison r = image::Compare(expected, actual, c.tolerance, c.ignore);
        EXPECT_EQ(r.same, c.same);
        EXPECT_EQ(r.differingPixels, c.differing);
        EXPECT_EQ(r.largestDifference, c.largest);
        EXPECT_TRUE(r.problem.empty());
    }
    EXPECT_TRUE(image::Compare(expected, expected, 0).same);
}

TEST(Compare, MismatchedSizesAndMasksAreNotTheSame) {
    const image::Image a = Flat(3, 2, 0xFF000000u);
    image::Image broken = a;
    broken.argb.pop_back();
    // Tolerance 255 accepts any channel value, so only the shapes can fail here. 3x2 and 2x3 both
    // hold six texels, which means that comparing counts would not be enough. The other two cases
    // have a mask and a texel vector of five entries for six texels.
    const image::Comparison results[] = {
        image::Compare(a, Flat(2, 3, 0xFF000000u), 255),
        image::Compare(a, a, 255, std::vector<std::uint8_t>(5, 0)),
        image::Compare(a, broken, 255),
    };
    for (const auto& r : results) {
        EXPECT_FALSE(r.same);
        EXPECT_FALSE(r.problem.empty());
    }
}

TEST(WriteComparisonImages, DifferenceImageMakesSmallDifferencesPlain) {
    TempDir dir;
    const image::Image expected = Flat(2, 1, 0xFF808080u);
    image::Image actual = expected;
    actual.argb[1] = 0xFF818080u;  // off by one level in red
    image::WriteComparisonImages(dir.file("case"), expected, actual);

    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"case.actual.png", "case.diff.png", "case.expected.png"}));
    image::Image diff, back;
    ASSERT_TRUE(image::LoadImageFile(dir.file("case.diff.png"), diff));
    ASSERT_TRUE(image::LoadImageFile(dir.file("case.actual.png"), back));
    EXPECT_EQ(back.argb, actual.argb);
    // The limits leave room for the exact shades: a single level, 0x80 against 0x81, must lift red
    // from below 64 to at least 128, with green and blue at 0.
    const std::uint32_t same = diff.at(0, 0), differs = diff.at(1, 0);
    EXPECT_LT((same >> 16) & 0xFFu, 64u);                 // matching pixel: dim
    EXPECT_GE((differs >> 16) & 0xFFu, 128u);             // differing pixel: bright red
    EXPECT_EQ(differs & 0xFFFFu, 0u);
}

}  // namespace
}  // namespace pgfx::testing
