// Every picture of the manual is drawn by agsfx from a scene under
// docs/scenes/, as listed in docs/scenes/pictures.txt. This plays each scene
// again and fails when the committed picture's pixels differ from what the
// scene draws now: the manual's pictures cannot go stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/image_checks.h"
#include "common/test_folders.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx;
using namespace pgfx::testing;

const fs::path kSource = PGFX_SOURCE_DIR;

struct Picture {
    std::string scene, picture, take;
    std::vector<std::string> options;
};

std::vector<Picture> Manifest(const fs::path& root) {
    std::vector<Picture> pictures;
    std::istringstream in(ReadFile(root / "docs/scenes/pictures.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Picture p;
        if (!(words >> p.scene) || p.scene[0] == '#') continue;
        words >> p.picture >> p.take;
        for (std::string option; words >> option;) p.options.push_back(option);
        pictures.push_back(p);
    }
    return pictures;
}

bool Load(const fs::path& path, image::Image& image, std::string& why) {
    if (image::LoadImageFile(path.string(), image, &why)) return true;
    why = path.string() + ": " + why;
    return false;
}

// A `bake` line: the scene baked again into `out`, and every image of the
// folder docs/scenes/<picture> (frames and sheet, which a later line's
// scene shows) compared with what the bake gives now.
void StaleBake(const fs::path& root, const Picture& p, const fs::path& out, std::vector<std::string>& stale) {
    std::vector<std::string> arguments = {"bake", (root / "docs/scenes" / p.scene).string(), "--out", out.string()};
    arguments.insert(arguments.end(), p.options.begin(), p.options.end());
    Outcome bake = RunAgsfx(arguments, out.parent_path());
    if (bake.exitCode != 0) {
        stale.push_back(p.scene + ": agsfx bake said: " + bake.err);
        return;
    }
    const fs::path committed = root / "docs/scenes" / p.picture;
    std::vector<std::string> names, baked;
    for (const fs::path& folder : {committed, out}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".png")
                (folder == committed ? names : baked).push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::sort(baked.begin(), baked.end());
    if (names != baked) {
        stale.push_back("docs/scenes/" + p.picture + " does not hold the images agsfx bake writes now; run scripts/docs.sh");
        return;
    }
    for (const std::string& name : names) {
        image::Image was, now;
        std::string why;
        if (!Load(committed / name, was, why) || !Load(out / name, now, why)) {
            stale.push_back(why);
            continue;
        }
        const image::Comparison c = image::Compare(was, now, 0);
        if (!c.same)
            stale.push_back("docs/scenes/" + p.picture + "/" + name + ": " + std::to_string(c.differingPixels) +
                            " pixels differ from what agsfx bake gives now " + c.problem + "; run scripts/docs.sh");
    }
}

// Plays every scene of the manifest under `root` and returns one line for
// each picture that is not what its scene draws now (or could not be drawn).
std::vector<std::string> StalePictures(const fs::path& root) {
    std::vector<std::string> stale;
    for (const Picture& p : Manifest(root)) {
        ScratchFolder scratch = ScratchFolderForTest();
        const fs::path out = fs::path(scratch.path()) / "frames";
        if (p.take == "bake") {
            StaleBake(root, p, out, stale);
            continue;
        }
        std::vector<std::string> arguments = {"run", (root / "docs/scenes" / p.scene).string(), "--out",
                                              out.string()};
        arguments.insert(arguments.end(), p.options.begin(), p.options.end());
        Outcome run = RunAgsfx(arguments, scratch.path());
        // Warnings are allowed: a scene may show what a mistake does (the limits scene drops quads).
        if (run.exitCode != 0) {
            stale.push_back(p.scene + ": agsfx said: " + run.err);
            continue;
        }
        fs::path drawn = out / "sheet.png";
        if (p.take != "sheet") {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04d.png", std::atoi(p.take.c_str() + 5));
            drawn = out / name;
        }
        image::Image committed, now;
        std::string why;
        if (!Load(root / "docs/pictures" / p.picture, committed, why) || !Load(drawn, now, why)) {
            stale.push_back(why);
            continue;
        }
        const image::Comparison c = image::Compare(committed, now, 0);
        if (!c.same) {
            image::WriteComparisonImages((TestOutputFolder() / ("picture_" + p.picture)).string(), committed, now);
            stale.push_back("docs/pictures/" + p.picture + ": " + std::to_string(c.differingPixels) +
                            " pixels differ from what docs/scenes/" + p.scene + " draws now " + c.problem +
                            "; run scripts/docs.sh");
        }
    }
    return stale;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

TEST(Pictures, EveryPictureIsWhatItsSceneDrawsNow) {
    ASSERT_FALSE(Manifest(kSource).empty());
    const std::vector<std::string> stale = StalePictures(kSource);
    EXPECT_TRUE(stale.empty()) << Lines(stale);
}

// A copy of the manual's pictures with one pixel of one picture changed, the
// scenes being those of the repository: exactly that picture is reported.
TEST(Pictures, AStalePictureIsReported) {
    ScratchFolder scratch = ScratchFolderForTest();
    const fs::path root = fs::path(scratch.path()) / "repo";
    fs::create_directories(root / "docs");
    fs::create_directory_symlink(kSource / "docs/scenes", root / "docs/scenes");
    fs::copy(kSource / "docs/pictures", root / "docs/pictures", fs::copy_options::recursive);

    const Picture first = Manifest(kSource).front();
    image::Image picture;
    std::string why;
    ASSERT_TRUE(Load(root / "docs/pictures" / first.picture, picture, why)) << why;
    picture.argb[picture.argb.size() / 2] ^= 0x00010000u;  // one level of red, in one pixel
    ASSERT_TRUE(image::WritePng((root / "docs/pictures" / first.picture).string(), picture, &why)) << why;

    const std::vector<std::string> stale = StalePictures(root);
    ASSERT_EQ(stale.size(), 1u) << Lines(stale);
    EXPECT_NE(stale[0].find(first.picture + ": 1 pixels differ"), std::string::npos) << stale[0];
}

}  // namespace
