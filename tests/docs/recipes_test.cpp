// The manual's recipes run as written: each recipe's AGS Script, translated
// by pgfx_ags_check --lua into docs/scenes/recipes/, is played by its scene
// docs/scenes/recipe_*.lua with --strict, and must show what the manifest
// docs/scenes/recipes.txt says it shows. The translations committed there
// must be what the manual's code translates to now.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "docs/tool_runner.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx;
using namespace pgfx::testing;

const fs::path kSource = PGFX_SOURCE_DIR;

// One line of recipes.txt (its header says what each check means).
struct Check {
    std::string scene, kind;
    int a = 0, b = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int pixels = 0;
    std::string what;
};

// docs/scenes/recipes/sources.txt: each translation, its source and the manual's heading.
struct Translation {
    std::string file, source, heading;
};

std::vector<Translation> Translations() {
    std::vector<Translation> list;
    std::istringstream in(ReadFile(kSource / "docs/scenes/recipes/sources.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t bar = line.find('|'), second = line.find('|', bar + 1);
        list.push_back({line.substr(0, bar), line.substr(bar + 1, second - bar - 1), line.substr(second + 1)});
    }
    return list;
}

std::vector<Check> Manifest() {
    std::vector<Check> checks;
    std::istringstream in(ReadFile(kSource / "docs/scenes/recipes.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Check c;
        if (!(words >> c.scene) || c.scene[0] == '#') continue;
        std::string frames, region;
        words >> c.kind >> frames >> region >> c.pixels;
        std::getline(words, c.what);
        if (std::sscanf(frames.c_str(), "%d:%d", &c.a, &c.b) < 1) ADD_FAILURE() << "bad frames: " << line;
        if (std::sscanf(region.c_str(), "%d,%d,%d,%d", &c.x, &c.y, &c.w, &c.h) != 4)
            ADD_FAILURE() << "bad region: " << line;
        checks.push_back(c);
    }
    return checks;
}

// A copy of docs/scenes (and the examples its scenes name) made of links,
// with the room script of `recipe` left out when `withRecipe` is false: the
// same room, the same global script, no effect.
fs::path SceneFolder(const ScratchFolder& scratch, const std::string& recipe, bool withRecipe) {
    const fs::path root = fs::path(scratch.path()) / (withRecipe ? "with" : "without");
    const fs::path scenes = root / "docs" / "scenes";
    fs::create_directories(scenes / "recipes");
    fs::create_directory_symlink(kSource / "examples", root / "examples");
    for (const auto& entry : fs::directory_iterator(kSource / "docs/scenes"))
        if (entry.path().filename() != "recipes") fs::create_symlink(entry.path(), scenes / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(kSource / "docs/scenes/recipes"))
        fs::create_symlink(entry.path(), scenes / "recipes" / entry.path().filename());
    if (!withRecipe) {
        fs::remove(scenes / "recipes" / recipe);
        WriteFile(scenes / "recipes" / recipe, "return {}\n");
    }
    return scenes;
}

// The room script a recipe scene plays: "recipe_torch.lua" plays recipes/torch.lua.
std::string RoomScriptOf(const std::string& scene) { return scene.substr(7); }

image::Image Frame(const fs::path& out, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", frame);
    image::Image image;
    std::string why;
    EXPECT_TRUE(image::LoadImageFile((out / name).string(), image, &why)) << why;
    return image;
}

int DifferingPixels(const image::Image& a, const image::Image& b, const Check& c) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = c.y; y < c.y + c.h && y < a.height; ++y)
        for (int x = c.x; x < c.x + c.w && x < a.width; ++x) {
            const size_t at = static_cast<size_t>(y) * a.width + x;
            n += (a.argb[at] & 0xFFFFFFu) != (b.argb[at] & 0xFFFFFFu);
        }
    return n;
}

TEST(Recipes, TheCommittedTranslationsAreWhatTheManualsCodeTranslatesToNow) {
    const std::vector<Translation> translations = Translations();
    ASSERT_FALSE(translations.empty());
    for (const Translation& t : translations) {
        SCOPED_TRACE(t.file);
        ScratchFolder scratch = ScratchFolderForTest();
        std::vector<std::string> arguments = {"--lua", (kSource / t.source).string()};
        if (!t.heading.empty()) arguments.insert(arguments.end(), {"--heading", t.heading});
        ToolOutcome run = RunTool(PGFX_AGS_CHECK_PATH, arguments, fs::path(scratch.path()) / "out.lua");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The translation names its source by the path given; the committed one by the repository's.
        std::string now = run.output;
        const std::string absolute = (kSource / t.source).string();
        now.replace(now.find(absolute), absolute.size(), t.source);
        EXPECT_TRUE(now == ReadFile(kSource / "docs/scenes/recipes" / t.file))
            << "docs/scenes/recipes/" << t.file << " is not what the manual's code translates to: run scripts/docs.sh";
    }
}

bool AllBlack(const image::Image& a, const Check& c) {
    for (int y = c.y; y < c.y + c.h && y < a.height; ++y)
        for (int x = c.x; x < c.x + c.w && x < a.width; ++x)
            if ((a.argb[static_cast<size_t>(y) * a.width + x] & 0xFFFFFFu) != 0) return false;
    return true;
}

// Plays `scene` with the recipe (with --strict, and no warning allowed) or
// without its room script, into `out`.
void Play(const std::string& scene, bool withRecipe, const fs::path& out) {
    ScratchFolder copy = ScratchFolderForTest();
    const fs::path scenes = SceneFolder(copy, RoomScriptOf(scene), withRecipe);
    std::vector<std::string> arguments = {"run", scene, "--out", out.string()};
    if (withRecipe) arguments.push_back("--strict");
    Outcome run = RunAgsfx(arguments, scenes);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (withRecipe) {
        EXPECT_EQ(run.err, "") << "a recipe as the manual writes it gives no warning";
    }
}

TEST(Recipes, EachRecipePlaysWithoutAWarningAndShowsWhatItShould) {
    const std::vector<Check> checks = Manifest();
    ASSERT_FALSE(checks.empty());
    ScratchFolder scratch = ScratchFolderForTest();
    std::set<std::string> played;
    for (const Check& c : checks) {
        SCOPED_TRACE(c.scene + " " + c.kind + ":" + c.what);
        const fs::path with = fs::path(scratch.path()) / ("with_" + c.scene);
        const fs::path without = fs::path(scratch.path()) / ("without_" + c.scene);
        if (played.insert(with.string()).second) Play(c.scene, true, with);
        const image::Image a = Frame(with, c.a);
        if (c.kind == "dark") {
            EXPECT_TRUE(AllBlack(a, c));
        } else if (c.kind == "shows") {
            if (played.insert(without.string()).second) Play(c.scene, false, without);
            EXPECT_GE(DifferingPixels(a, Frame(without, c.a), c), c.pixels);
        } else if (c.kind == "moves") {
            EXPECT_GE(DifferingPixels(a, Frame(with, c.b), c), c.pixels);
        } else {
            ADD_FAILURE() << "unknown check " << c.kind;
        }
    }
}

}  // namespace
