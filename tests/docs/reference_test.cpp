// The function reference of docs/reference.md is generated from
// src/plugin/script_docs.txt and the registration table, and the forum post
// from the README's marked parts and the same
// table: the committed files must be what the generator makes now, and the
// generator must refuse descriptions that miss a function or describe other
// parameters than the declaration.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "docs/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;

const fs::path kSource = PGFX_SOURCE_DIR;

TEST(Reference, CommittedReferenceAndForumPostAreWhatTheirSourcesGive) {
    ScratchFolder scratch = ScratchFolderForTest();
    ToolOutcome run = RunTool(PGFX_DOCGEN_PATH, {"--check", kSource.string()}, fs::path(scratch.path()) / "out.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// A copy of the three files the generator reads and writes, with one change.
struct Case {
    const char* what;
    const char* file;      // relative to the repository
    const char* find;      // text to change...
    const char* replace;   // ...into this
    const char* expected;  // part of the generator's complaint
};

TEST(Reference, TheGeneratorRefusesWrongOrStaleDescriptions) {
    const Case cases[] = {
        {"a function without an entry", "src/plugin/script_docs.txt", "@function VELT_SPRITE_SetGourard",
         "@function VELT_SPRITE_SetGourardNot", "VELT_SPRITE_SetGourard: registered, but has no entry"},
        {"a parameter left out", "src/plugin/script_docs.txt",
         "@param SourceParticleEmitterHandle", "@param Source", "are not the declared ones"},
        {"a result not described", "src/plugin/script_docs.txt", "@returns The sprite's handle",
         "The sprite's handle", "has no @returns"},
        {"a stale reference", "docs/reference.md", "### VELT_SPRITE_Create\n", "### VELT_SPRITE_Create\n\nold\n",
         "docs/reference.md differs"},
        {"a forum post older than the README", "README.md", "## Downloads", "## Get it",
         "docs/forum_post.bbcode differs from what README.md and the declarations give"},
        {"a forum post older than the declarations", "docs/forum_post.bbcode", "VELT_SPRITE_SetGourard(",
         "VELT_SPRITE_SetGouraud(", "docs/forum_post.bbcode differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch = ScratchFolderForTest();
        const fs::path root = fs::path(scratch.path()) / "repo";
        for (const char* file : {"src/plugin/script_docs.txt", "docs/reference.md", "README.md", "docs/forum_post.bbcode"}) {
            fs::create_directories((root / file).parent_path());
            std::string text = ReadFile(kSource / file);
            if (std::string(file) == c.file) {
                const size_t at = text.find(c.find);
                ASSERT_NE(at, std::string::npos) << c.find;
                text.replace(at, std::string(c.find).size(), c.replace);
            }
            WriteFile(root / file, text);
        }
        ToolOutcome run = RunTool(PGFX_DOCGEN_PATH, {"--check", root.string()}, fs::path(scratch.path()) / "out.txt");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        // Without --check the generator rewrites stale files; it never writes past a bad entry.
        const std::string before = ReadFile(root / "docs/reference.md");
        RunTool(PGFX_DOCGEN_PATH, {root.string()}, fs::path(scratch.path()) / "out.txt");
        if (std::string(c.file) != "src/plugin/script_docs.txt") {
            EXPECT_EQ(RunTool(PGFX_DOCGEN_PATH, {"--check", root.string()}, fs::path(scratch.path()) / "out.txt").exitCode, 0);
        } else {
            EXPECT_EQ(ReadFile(root / "docs/reference.md"), before);
        }
    }
}

}  // namespace
