// agsfx's warnings: each from a small scene, naming the file and line of the
// call and why; one line per call site with the count in the summary;
// --strict and --quiet; and the examples, which give none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;

// The lines of `text` that contain `what`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
    // Splits by hand at each '\n'. A final newline adds no empty line, because start then equals
    // text.size() and the loop ends; a last line without a newline is still taken. An empty text
    // gives an empty list.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(what) != std::string::npos) lines.push_back(line);
        // Needed for a last line without a newline: npos + 1 wraps to 0, so without the break the
        // scan would start again at the top and go on for ever.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// One row of the table below: Lua fragments that WriteScene pastes into a scene, and the warning
// they must cause. Rows are filled by position, so a new field belongs at the end with a default,
// or the existing rows shift. A row that sets a late field has to spell out the ones before it,
// which is why some rows carry a bare true and empty strings.
struct Case {
    const char* name;
    const char* start;  // in game_start, line 2
    const char* now;    // at frame 2, line 5
    const char* later;  // at frame 3, line 6
    // Must agree with the line on which WriteScene puts the fragment. Rows that expect no warning
    // give 0, which is then not looked at.
    int line;           // of the call warned about
    // All the parts must be in the same warning. An empty list means that the run prints nothing
    // at all to its error output, not even a summary.
    std::vector<std::string> expected;  // parts of its warning
    bool emptyChannels = true;          // line 4 calls VELT_InitForNewGameLoop
    // A file name within DATA/TEXTURES/TGA. Naming one adds a warning of the host's own ahead of
    // the scene's, which the test allows for.
    const char* remove = "";            // a built-in texture left out
    const char* everyFrame = "";        // each frame, line 7
    bool initialise = true;             // game_start calls VELT_GRAPHICS_Initialise
    // Needed where the fragment that sets up a mistake earns a warning itself. The test skips this
    // many to reach the one the row is about.
    size_t before = 0;                  // warnings of other call sites before it
};

// A folder with the built-in textures, an image of ours (mine.tga), a file
// that is not one (bad.tga), and the scene.
fs::path WriteScene(const ScratchFolder& folder, const Case& c) {
    CopyBuiltInTextures(folder);
    // Has to follow the copy, which would otherwise put the file back. The check for an empty name
    // matters: with one, the path would be the TGA folder itself.
    if (*c.remove) fs::remove(folder / "DATA" / "TEXTURES" / "TGA" / c.remove);
    // The vector holds one 32-bit value for each of the 2 x 2 pixels, so its length must change
    // along with the size.
    EXPECT_TRUE(WriteTga(folder / "mine.tga", 2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu)));
    // The file exists but holds plain text, so loading it fails at decoding and not at finding the
    // file; the two have different warnings.
    WriteFile(folder / "bad.tga", "not an image");
    WriteFile(folder / "scene.lua",
              std::string("scene = { size = {32, 24}, frames = 6 }\n") +
                  "function game_start() " + (c.initialise ? "VELT_GRAPHICS_Initialise(32, 24) " : "") + c.start +
                  " end\n" + "function repeatedly_execute()\n" +
                  (c.emptyChannels ? "  VELT_InitForNewGameLoop()\n" : "  -- nothing empties the channels\n") +
                  "  if host.frame == 2 then " + c.now + " end\n" +
                  "  if host.frame == 3 then " + c.later + " end\n" + "  " + c.everyFrame + "\n" + "end\n");
    return folder;
}

// Runs agsfx once for each row and looks at its error output: the row's warning must come right
// after those it allows for, name the scene line and hold the expected parts, with one summary
// line at the end. A failed ASSERT leaves the whole test, so the rows after it are not run; a
// failed EXPECT goes on to the next.
TEST(AgsfxDiagnostics, EachSilentFailureIsWarnedWithTheSceneLineAndTheReason) {
    // The numbers follow from the calls. Frame 2 is at tick 50 ms, so a frame lasts 25 ms and a
    // life of 0.01 s ends at 0.01 - 0.025 = -0.015 s. A colour keeps its low 8 bits: 300 - 256 =
    // 44, and -1 gives 255. The 1025th sprite is one past the 1024 there are, and 0xDEADF00D read
    // as a signed 32-bit number is -559026163. Of 52 quads the last two exceed 50, but they share
    // a call site and so give one warning. 5000 releases are enough to push an earlier one out of
    // the 4096 kept.
    const std::vector<Case> cases = {
        {"texture file missing", "", "VELT_TEXTURE_Load('nope\\\\Fire.tga')", "", 5,
         {"VELT_TEXTURE_Load(\"nope\\Fire.tga\") returned 0: no such file: looked for /", "/nope/Fire.tga"}},
        // "\r" in a Lua string is a carriage return: shown as an escape, never raw.
        {"control character in a file name", "", "VELT_TEXTURE_Load('fx dir\\ring.png')", "", 5,
         {"VELT_TEXTURE_Load(\"fx dir\\ring.png\") returned 0: no such file: looked for /", "/fx dir\\ring.png (",
          "the name holds a control character: in a string \\t, \\r, \\n are one"}},
        {"texture does not decode", "", "VELT_TEXTURE_Load('bad.tga')", "", 5,
         {"VELT_TEXTURE_Load(\"bad.tga\") returned 0: the file /", "/bad.tga exists but does not decode"}},
        {"texture before the device", "VELT_TEXTURE_Load('mine.tga')", "", "", 2,
         {"VELT_TEXTURE_Load(\"mine.tga\") returned 0: this is game_start, before the first frame"}},
        {"emitter before the device", "VELT_PARTICLE_EMITTER_Create(10)", "", "", 2,
         {"VELT_PARTICLE_EMITTER_Create(10) returned 0: this is game_start, before the first frame",
          "trying again each frame until they are made"}},
        // Tried each frame until the device is there, as the manual says: no mistake. The same without
        // VELT_GRAPHICS_Initialise: that is the cause, told at the second try.
        {"emitter tried each frame", "", "", "", 0, {}, true, "", "if not e then e = VELT_PARTICLE_EMITTER_Create(10) "
         "if e == 0 then e = nil else VELT_PARTICLE_EMITTER_SetLife(e, 1.0) "
         "VELT_PARTICLE_EMITTER_SetStartColour(e, 1, 1, 1, 1) VELT_PARTICLE_EMITTER_Start(e) end end"},
        {"no VELT_GRAPHICS_Initialise", "", "", "", 7,
         {"VELT_PARTICLE_EMITTER_Create(10) returned 0: VELT_GRAPHICS_Initialise has not been called",
          "Call VELT_GRAPHICS_Initialise(width, height) with the game's native size in game_start"},
         true, "", "if not e then e = VELT_PARTICLE_EMITTER_Create(10) if e == 0 then e = nil end end", false},
        {"capacity below 1", "", "VELT_PARTICLE_EMITTER_Create(0)", "", 5,
         {"VELT_PARTICLE_EMITTER_Create(0) returned 0: MaxParticlesForThisEmitter is 0: an emitter needs room for "
          "at least 1 particle"}},
        {"capacity too large", "", "VELT_PARTICLE_EMITTER_Create(0x7FFFFFFF)", "", 5,
         {"VELT_PARTICLE_EMITTER_Create(2147483647) returned 0:", "too large for memory"}},
        {"all sprites in use", "", "for i = 1, 1025 do VELT_SPRITE_Create() end", "", 5,
         {"VELT_SPRITE_Create() returned 0xDEADF00D (-559026163): all 1024 sprites are in use"}},
        {"emitter never given a life", "", "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_Start(e)", "", 5,
         {"VELT_PARTICLE_EMITTER_Create(5) made an emitter that released itself at the end of frame 2 before "
          "emitting a particle: it was never given a life",
          "VELT_PARTICLE_EMITTER_SetLife(e, 1.0), and keep it emitting with VELT_PARTICLE_EMITTER_SetNoTimeOut"}},
        {"emitter with NoTimeOut but no life", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1) VELT_PARTICLE_EMITTER_Start(e)",
         "", 5,
         {"released itself at the end of frame 2 before emitting a particle",
          "VELT_PARTICLE_EMITTER_SetNoTimeOut only stops a life from running down, it gives none"}},
        {"emitter never started", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 1.0) "
         "VELT_PARTICLE_EMITTER_SetEndColour(e, 9, 9, 9, 9)",
         "", 5, {"VELT_PARTICLE_EMITTER_Create(5) made an emitter that was never started, so it emitted nothing"}},
        {"emitter without a colour", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 1.0) VELT_PARTICLE_EMITTER_Start(e)",
         "", 5,
         {"VELT_PARTICLE_EMITTER_Start(1): the emitter's particles are invisible: their colour is fully transparent",
          "VELT_PARTICLE_EMITTER_SetStartColour"}},
        {"a template: cloned, never started, and its copy", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 1.0) "
         "VELT_PARTICLE_EMITTER_SetStartColour(e, 9, 9, 9, 9) VELT_PARTICLE_EMITTER_Start(VELT_PARTICLE_EMITTER_Clone(e))",
         "", 0, {}},
        {"emitter released itself, used afterwards", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 1.0) "
         "VELT_PARTICLE_EMITTER_SetStartColour(e, 9, 9, 9, 9) VELT_PARTICLE_EMITTER_SetLife(e, 0.0)",
         "VELT_PARTICLE_EMITTER_Start(e)", 6,
         {"VELT_PARTICLE_EMITTER_Start(1): emitter handle 1 names no live emitter: it released itself at frame 2 "
          "(tick 50 ms)",
          "its life was 0", "VELT_PARTICLE_EMITTER_SetLife"},
         true, "", "", true, 1},  // after line 5's: it released itself before emitting
        {"emitter released itself, its life ran out",
         "", "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 0.01) "
         "VELT_PARTICLE_EMITTER_SetStartColour(e, 9, 9, 9, 9) VELT_PARTICLE_EMITTER_Start(e)",
         "VELT_PARTICLE_EMITTER_Clone(e)", 6,
         {"VELT_PARTICLE_EMITTER_Clone(1): emitter handle 1 names no live emitter: it released itself at frame 2",
          "its life ran out (-0.015 s left)", "The call returns 0"}},
        {"emitter released by the script", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 1.0) VELT_PARTICLE_EMITTER_Release(e)",
         "VELT_PARTICLE_EMITTER_SetLife(e, 2.0)", 6,
         {"emitter handle 1 names no live emitter: it was released by VELT_PARTICLE_EMITTER_Release (scene.lua:5, "
          "at frame 2)"}},
        {"emitter released for a missing built-in texture", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 1.0)", "VELT_PARTICLE_EMITTER_Start(e)",
         6,
         {"it was released at frame 2 (tick 50 ms) because a built-in texture is missing "
          "(DATA/TEXTURES/TGA/Smoke.tga)"},
         true, "Smoke.tga"},
        {"emitter handle never given", "", "", "VELT_PARTICLE_EMITTER_SetLife(12345, 1.0)", 6,
         {"emitter handle 12345 names no live emitter: the plug-in never gave out this handle"}},
        {"sprite released", "", "s = VELT_SPRITE_Create() VELT_SPRITE_Release(s)", "VELT_SPRITE_AddToDrawList(s)", 6,
         {"VELT_SPRITE_AddToDrawList(0): sprite handle 0 names no sprite: it was released (scene.lua:5, at frame 2)"}},
        {"sprite made before the device", "s = VELT_SPRITE_Create()", "", "VELT_SPRITE_SetWidth(s, 1.0)", 6,
         {"sprite handle 0 names no sprite: it was freed when the device arrived at frame 0"}},
        {"texture released", "", "t = VELT_TEXTURE_Load('mine.tga') VELT_TEXTURE_Release(t)",
         "VELT_TEXTURE_GetWidth(t)", 6,
         {"VELT_TEXTURE_GetWidth(7): texture handle 7 names no loaded texture: its last reference was released "
          "(scene.lua:5, at frame 2). The call returns 0"}},
        // The host keeps the lines of the last 4096 releases only, so that
        // load/release cycles for ever use no more memory.
        {"texture released after thousands of others", "",
         "for i = 1, 5000 do VELT_TEXTURE_Release(VELT_TEXTURE_Load('mine.tga')) end "
         "t = VELT_TEXTURE_Load('mine.tga') VELT_TEXTURE_Release(t)",
         "VELT_TEXTURE_GetWidth(t)", 6,
         {"names no loaded texture: its last reference was released (scene.lua:5, at frame 2). The call returns 0"}},
        {"texture released before thousands of others", "",
         "t = VELT_TEXTURE_Load('mine.tga') VELT_TEXTURE_Release(t) "
         "for i = 1, 5000 do VELT_TEXTURE_Release(VELT_TEXTURE_Load('mine.tga')) end",
         "VELT_TEXTURE_GetWidth(t)", 6,
         {"names no loaded texture: VELT_TEXTURE_Load never returned it, or it was released before the last 4096 "
          "releases, whose lines agsfx keeps"}},
        {"sprite channel", "", "VELT_SPRITE_SetChannelID(VELT_SPRITE_Create(), 9)", "", 5,
         {"VELT_SPRITE_SetChannelID(0, 9): channel 9 is outside 0 to 8: the sprite's quads will be dropped"}},
        {"emitter channel", "",
         "e = VELT_PARTICLE_EMITTER_Create(5) VELT_PARTICLE_EMITTER_SetLife(e, 1.0) "
         "VELT_PARTICLE_EMITTER_SetChannelID(e, -1) VELT_PARTICLE_EMITTER_Start(e) "
         "VELT_PARTICLE_EMITTER_SetStartColour(e, 9, 9, 9, 9)",
         "", 5, {"channel -1 is outside 0 to 8: the emitter will never be drawn"}},
        {"blend mode", "", "VELT_SPRITE_SetBlendMode(VELT_SPRITE_Create(), 3)", "", 5,
         {"blend mode 3 is not 0 (alpha), 1 (additive) or 2 (darkening): it draws as alpha blending (0)"}},
        {"colour", "", "VELT_SPRITE_SetColour_1(VELT_SPRITE_Create(), 300, -1, 0, 255)", "", 5,
         {"colour components must be 0 to 255: R 300 becomes 44, G -1 becomes 255 (only the low 8 bits count)"}},
        {"fade colour", "", "VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour(-10, 300, 128)", "", 5,
         {"Back_R -10 becomes 0, Back_G 300 becomes 255 (the fades clamp them)"}},
        {"quads past 50", "", "local s = VELT_SPRITE_Create() for i = 1, 52 do VELT_SPRITE_AddToDrawList(s) end", "",
         5, {"VELT_SPRITE_AddToDrawList(0): the quad was dropped: channel 0 already held 50 quads this frame"}},
        {"whole number for a float", "", "VELT_SPRITE_SetPosition(VELT_SPRITE_Create(), -30, 2.5)", "", 5,
         {"VELT_SPRITE_SetPosition(0, -30, 2.5): x is a whole number where the declaration says float, which AGS "
          "Script would reject: write -30.0"}},
        // Computed in Lua, not written: the conversion AGS Script would need, not a literal to rewrite.
        {"whole number computed for a float", "", "local n = 30 VELT_SPRITE_SetPosition(VELT_SPRITE_Create(), n + 100, 2.5)",
         "", 5,
         {"VELT_SPRITE_SetPosition(0, 130, 2.5): x (n + 100, 130) is an integer where the declaration says float",
          "the game would need IntToFloat(n + 100)"}},
        {"float computed for an int", "", "VELT_SPRITE_SetChannelID(VELT_SPRITE_Create(), 9 / 3)", "", 5,
         {"ChannelID (9 / 3, 3.0) is a float where the declaration says int: in Lua / always gives a float",
          "FloatToInt(9 / 3, eRoundDown); here use // for whole-number division"}},
        {"float for an int", "", "VELT_GRAPHICS_FullScreenFadeIn(3.0)", "", 5,
         {"VELT_GRAPHICS_FullScreenFadeIn(3.0): Time is a float where the declaration says int"}},
        {"fade texture does not decode", "",
         "VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 255, 255, 255, 2, 1.0, 2.0, 'bad.tga')", "", 5,
         {"the layers' texture will not load, so they are drawn untextured: the file /", "does not decode"}},
        {"fade quads piling up", "VELT_GRAPHICS_FullScreenFadeOut(10)", "", "", 2,
         {"VELT_GRAPHICS_FullScreenFadeOut: fade quads pile up in channel 8 frame after frame",
          "neither adds a sprite to the draw list nor calls VELT_InitForNewGameLoop",
          "Call VELT_InitForNewGameLoop() once per game loop"},
         false},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since the checks below are the same source
        // lines for all the rows.
        SCOPED_TRACE(c.name);
        const ScratchFolder folder = ScratchFolderForTest();
        // WriteScene runs while the arguments are evaluated, so the scene and its images are on
        // disk before agsfx starts.
        Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out"}, WriteScene(folder, c));
        // Warnings alone leave the exit code at 0; turning them into a failure takes --strict.
        // Anything else here means that the scene did not run, and the checks below would say
        // little.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string site = "scene.lua:" + std::to_string(c.line) + ": ";
        // The whole prefix is searched for so that the summary, which also starts with "agsfx: ",
        // is not counted as a warning.
        std::vector<std::string> warnings = LinesWith(r.err, "agsfx: warning: ");
        // The index of the row's own warning, as warnings are listed in the order in which they
        // were printed. The row without Smoke.tga gets 1 + 0 = 1: two warnings are expected and
        // the second is checked.
        const size_t own = (*c.remove ? 1 : 0) + c.before;  // the missing built-in texture's own warning
        // Compares the whole error output, so a stray summary or an unrelated message fails as
        // well.
        if (c.expected.empty()) {
            EXPECT_EQ(r.err, "") << "no warning";
            continue;
        }
        // An exact count, so an extra warning from another call fails the row too. It has to stop
        // the test, because warnings[own] below would otherwise read past the end of the vector.
        ASSERT_EQ(warnings.size(), 1 + own) << r.err;
        const std::string& warning = warnings[own];
        EXPECT_NE(warning.find(site), std::string::npos) << warning;
        // Each part is searched for from the start of the warning, so their order is not checked.
        // What lies between them, such as the path of the scratch folder, is left open because it
        // differs from run to run.
        for (const std::string& part : c.expected) EXPECT_NE(warning.find(part), std::string::npos) << warning;
        // The one line beyond the warnings is the summary. Any further line with the agsfx prefix
        // breaks the count.
        EXPECT_EQ(LinesWith(r.err, "agsfx: ").size(), warnings.size() + 1) << "and the summary:\n" << r.err;
        // The newline is left out of the set because it ends the lines themselves. This guards the
        // row whose file name holds a carriage return, which has to come out as the two characters
        // \r.
        EXPECT_EQ(r.err.find_first_of("\r\t"), std::string::npos) << "a control character went raw into a warning";
    }
}

// Runs one scene four times, changing only the options, to show how they combine: warnings are
// counted by call site, --strict decides the exit code and --quiet decides what is printed.
TEST(AgsfxDiagnostics, OneLinePerCallSiteWithTheCountInTheSummaryStrictFailsAndQuietSilences) {
    const ScratchFolder folder = ScratchFolderForTest();
    WriteScene(folder, {"", "", "for i = 1, 10 do VELT_SPRITE_SetPosition(VELT_SPRITE_Create(), i, 0.5) end",
                        "VELT_SPRITE_SetAngle(0, 90)", 0, {}});
    Outcome plain = RunAgsfx({"run", "scene.lua", "--out", "out"}, folder);
    EXPECT_EQ(plain.exitCode, 0);
    // The colon matters: the summary says "2 warnings: ", which does not contain "warning: ", so
    // only the two warnings themselves are counted.
    EXPECT_EQ(LinesWith(plain.err, "warning: ").size(), 2u) << plain.err;
    // The summary counts call sites, 2, and not the 11 calls. A site gets a count in brackets only
    // when it was warned about more than once.
    EXPECT_EQ(LinesWith(plain.err, "agsfx: 2 warnings: scene.lua:5 (10 times), scene.lua:6").size(), 1u) << plain.err;

    // With --strict the same two warnings are printed and the scene runs to its end; what changes
    // is the exit code and one more line that gives the reason for it.
    Outcome strict = RunAgsfx({"run", "scene.lua", "--out", "out", "--strict"}, folder);
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(LinesWith(strict.err, "warning: ").size(), 2u) << strict.err;
    EXPECT_EQ(LinesWith(strict.err, "agsfx: --strict: 2 warnings count as an error").size(), 1u) << strict.err;
    // The scene has 6 frames numbered from 0, so this is the last one.
    EXPECT_TRUE(fs::exists(folder / "out" / "frame_0005.png")) << "the frames are still written";

    Outcome quiet = RunAgsfx({"run", "scene.lua", "--out", "out", "--quiet"}, folder);
    EXPECT_EQ(quiet.exitCode, 0);
    // --quiet takes away the summary along with the warnings, and the exit code stays 0.
    EXPECT_EQ(quiet.err, "");

    Outcome both = RunAgsfx({"run", "scene.lua", "--out", "out", "--quiet", "--strict"}, folder);
    EXPECT_EQ(both.exitCode, 1);
    // Warnings silenced by --quiet are still counted for --strict. The line with the reason stays,
    // so that an exit code of 1 does not come without a word, and the exact comparison allows
    // nothing beside it.
    EXPECT_EQ(both.err, "agsfx: --strict: 2 warnings count as an error\n");
}

// Covers a warning that belongs to no call in the scene: it must raise the exit code under
// --strict just as a call's warning does.
TEST(AgsfxDiagnostics, TheHostsOwnWarningsCountForStrictToo) {
    const ScratchFolder folder = ScratchFolderForTest();
    // Written directly and not through WriteScene, which would copy the built-in textures. Their
    // absence is the one thing to warn about here, as the scene defines no functions and so makes
    // no calls.
    WriteFile(folder / "scene.lua", "scene = { size = {32, 24}, frames = 1 }\n");
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out", "--strict"}, folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LinesWith(r.err, "warning: missing next to the scene: ").size(), 1u) << r.err;
    // With no scene line to name, the summary calls the site "built-in textures". A single warning
    // is also written in the singular.
    EXPECT_EQ(LinesWith(r.err, "agsfx: 1 warning: built-in textures").size(), 1u) << r.err;
}

TEST(AgsfxDiagnostics, TheExamplesAndAWellBehavedFadeGiveNoWarning) {
    const ScratchFolder folder = ScratchFolderForTest();
    // The examples are listed by name, so a new one is covered only once it is added here.
    for (const char* example : {"campfire", "rain", "sprites", "fades", "first_effect"}) {
        const std::string scene = std::string(PGFX_SOURCE_DIR) + "/examples/" + example + ".lua";
        // --strict makes a warning show twice, in the exit code and in the output. The scene is
        // read from the source tree, while the frames go to the scratch folder.
        Outcome r = RunAgsfx({"run", scene, "--out", "out", "--frames", "60", "--every", "60", "--strict"},
                             folder);
        EXPECT_EQ(r.exitCode, 0) << example;
        EXPECT_EQ(r.err, "") << example;
    }
    const ScratchFolder fade = ScratchFolderForTest();
    WriteScene(fade, {"", "VELT_GRAPHICS_FullScreenFadeOut(10)", "", "", 0, {}});
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out", "--strict"}, fade);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace

// Under a driver that hands out a virtual screen, a scene without a native
// size gets the back buffer as that screen; a game of another size drawn
// into it unscaled is warned about at its VELT_GRAPHICS_Initialise, and a
// game of the back buffer's own size, or the Direct3D 9 driver, is not.
TEST(AgsfxDiagnostics, AVirtualScreenOfAnotherSizeThanTheGameIsWarnedAbout) {
    const ScratchFolder folder = ScratchFolderForTest();
    // Without these the host would warn about missing textures, and the cases that expect an empty
    // error output would fail.
    CopyBuiltInTextures(folder);
    // Each row is the size the game asks for, the driver, and whether a warning is due. The back
    // buffer is 640x480 throughout, so a warning needs both a different size and a driver other
    // than d3d9; the last two rows each take away one of these conditions.
    const struct {
        const char* initialise;
        const char* driver;
        bool warned;
    } cases[] = {{"320, 200", "software", true}, {"320, 200", "ogl", true}, {"640, 480", "software", false},
                 {"320, 200", "d3d9", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.initialise) + " " + c.driver);
        WriteFile(folder / "scene.lua", std::string("scene = { size = {640, 480}, frames = 2 }\n") +
                                            "function game_start() VELT_GRAPHICS_Initialise(" + c.initialise +
                                            ") end\n");
        Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out", "--driver", c.driver}, folder);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> warnings = LinesWith(r.err, "agsfx: warning: scene.lua:2: ");
        if (!c.warned) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << r.err;
        EXPECT_NE(warnings[0].find("back buffer's 640x480"), std::string::npos) << warnings[0];
        // The warning offers the setting to add, filled in with the size passed to
        // VELT_GRAPHICS_Initialise. The text is fixed because both warned rows use 320, 200; a
        // warned row of another size would need its own.
        EXPECT_NE(warnings[0].find("scene.native = {320, 200}"), std::string::npos) << warnings[0];
    }
}
