/*
 * Compares a drawn image with an expected one inside a GoogleTest test and, where they differ,
 * leaves pictures on disk to look at. ExpectMatchesGolden loads the expected image from the source
 * tree and passes both to ExpectSameImage, unless an environment variable tells it to store the
 * drawn image as the new golden instead.
 */
#include "common/image_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "common/test_folders.h"

namespace pgfx::testing {

namespace fs = std::filesystem;

void ExpectSameImage(const image::Image& expected, const image::Image& actual, const std::string& name,
                     int tolerance, const std::vector<std::uint8_t>& ignore) {
    // A failed ASSERT returns from this function alone, so on a size mismatch no pictures are
    // written and the calling test runs on.
    ASSERT_EQ(actual.width, expected.width) << name;
    ASSERT_EQ(actual.height, expected.height) << name;
    const image::Comparison result = image::Compare(expected, actual, tolerance, ignore);
    if (result.same) return;
    const fs::path folder = TestOutputFolder();
    fs::create_directories(folder);
    image::WriteComparisonImages((folder / name).string(), expected, actual);
    ADD_FAILURE() << name << ": " << result.differingPixels << " pixels differ, by up to "
                  << result.largestDifference << (result.problem.empty() ? "" : " (" + result.problem + ")")
                  << "; images in " << (folder / name).string() << ".{expected,actual,diff}.png";
}

void ExpectMatchesGolden(const image::Image& actual, const std::string& golden, int tolerance,
                         const std::vector<std::uint8_t>& ignore) {
    const fs::path path = fs::path(PGFX_SOURCE_DIR) / "tests" / "golden" / golden;
    std::string error;
    const char* update = std::getenv("PGFX_UPDATE_GOLDEN");
    // Unset, empty and "0" all mean compare; other values, even "false", rewrite the golden.
    if (update != nullptr && std::string_view(update) != "" && std::string_view(update) != "0") {
        // Rewriting makes the comparison pass whatever was drawn: never in CI.
        const char* ci = std::getenv("CI");
        ASSERT_FALSE(ci != nullptr && std::string_view(ci) == "true")
            << "PGFX_UPDATE_GOLDEN is set under CI=true, which refuses to rewrite " << golden;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(image::WritePng(path.string(), actual, &error)) << error;
        return;
    }
    image::Image expected;
    ASSERT_TRUE(image::LoadImageFile(path.string(), expected, &error)) << error << " (PGFX_UPDATE_GOLDEN=1 writes it)";
    // Only the golden's alpha is forced to 255; `actual` is compared as the caller gave it.
    for (std::uint32_t& p : expected.argb) p |= 0xFF000000u;
    // The stem drops folder and extension: "ui/box.png" reports as "box".
    ExpectSameImage(expected, actual, path.stem().string(), tolerance, ignore);
}

}  // namespace pgfx::testing
