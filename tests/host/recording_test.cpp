// The replay host's reading of recordings and its handle mapping, which run
// the same on Linux as in the Windows program.
#include <gtest/gtest.h>

#include <cstring>

#include "replay/handles.h"
#include "replay/recording.h"

namespace pgfx::replay {
namespace {

TEST(RecordingReader, ReadsEveryRecordType) {
    const std::string text =
        "PGFXREC 1\n"
        "backbuffer 320 240\n"
        "startup\n"
        "frame 3 75 -10 4294967295\n"
        "call VELT_TEXTURE_Load s:444154415c612e746761 = 1\n"
        "call VELT_SPRITE_SetPosition i:-559026163 f:3f800000 f:C0000000 = void\n"
        "call VELT_InitForNewGameLoop = void\n"
        "call VELT_GRAPHICS_FullScreenFadeOut_2 s: = void\n"
        "background s:726f6f6d2e706e67\n"
        "enterroom 2\n"
        "event 8 device\n"
        "event 64 0\n"
        "capture 3\n"
        "shutdown\n";
    Recording r;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, r, &error)) << error;
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 240);
    // The text has 14 lines. The format line is not stored but the backbuffer line is, so there
    // are 13 records and the frame line sits at index 2.
    ASSERT_EQ(r.records.size(), 13u);
    // The fields hold 64-bit values because one line may mix negative numbers with unsigned 32-bit
    // ones: -10 and 4294967295 must both survive unchanged.
    EXPECT_EQ(r.records[2].numbers, (std::vector<std::int64_t>{3, 75, -10, 4294967295LL}));

    const Record& load = r.records[3];
    EXPECT_EQ(load.name, "VELT_TEXTURE_Load");
    ASSERT_EQ(load.arguments.size(), 1u);
    EXPECT_EQ(load.arguments[0].kind, Argument::Kind::String);
    // Strings are written as hex pairs, so a path may hold backslashes or spaces without upsetting
    // the split into words: 44 41 54 41 5c reads back as DATA and a backslash.
    EXPECT_EQ(load.arguments[0].text, "DATA\\a.tga");
    EXPECT_TRUE(load.hasResult);
    EXPECT_EQ(load.result, 1);

    const Record& position = r.records[4];
    ASSERT_EQ(position.arguments.size(), 3u);
    // Integers are kept as their 32-bit pattern: -559026163 + 4294967296 = 3735941133, which is
    // 0xDEADF00D.
    EXPECT_EQ(position.arguments[0].bits, 0xDEADF00Du);
    EXPECT_EQ(position.arguments[1].kind, Argument::Kind::Float);
    // Floats are recorded as their raw bits, not as decimals, so replay passes on exactly the same
    // value: 3f800000 is 1.0 and C0000000 is -2.0. Upper-case hex digits are accepted as well.
    EXPECT_EQ(position.arguments[1].bits, 0x3F800000u);
    EXPECT_EQ(position.arguments[2].bits, 0xC0000000u);
    EXPECT_FALSE(position.hasResult);

    EXPECT_TRUE(r.records[5].arguments.empty());
    // A bare s: is one argument holding an empty string, unlike the call before it, which has no
    // arguments at all.
    EXPECT_EQ(r.records[6].arguments[0].text, "");
    EXPECT_EQ(r.records[7].name, "room.png");
    EXPECT_TRUE(r.records[9].device);
    EXPECT_FALSE(r.records[10].device);
    EXPECT_EQ(r.records[10].numbers, (std::vector<std::int64_t>{64, 0}));
    EXPECT_EQ(r.records[11].line, 13);
}

TEST(RecordingReader, ReadsTheDriverARunWasMadeUnder) {
    Recording r;
    std::string error;
    ASSERT_TRUE(ParseRecording("PGFXREC 1\nbackbuffer 8 8\nstartup\n", r, &error)) << error;
    // A recording without a driver line gets this value by default.
    EXPECT_EQ(r.driver, "d3d9");
    // Parses into the same Recording again, so the driver found here must replace the one left by
    // the parse before.
    ASSERT_TRUE(ParseRecording("PGFXREC 1\nbackbuffer 8 8\nrender native 4 4\ndriver software\nstartup\n", r, &error))
        << error;
    EXPECT_EQ(r.driver, "software");
    // A driver line after startup is refused even though it is the first one; a misplaced line and
    // a repeated one share the same message.
    EXPECT_FALSE(ParseRecording("PGFXREC 1\nbackbuffer 8 8\nstartup\ndriver ogl\n", r, &error));
    EXPECT_NE(error.find("line 4: 'driver' must come once"), std::string::npos) << error;
}

TEST(RecordingReader, RejectsMalformedLinesNamingTheLine) {
    struct Case {
        const char* line;
        const char* says;
    };
    // Some cases differ from valid input by very little. The doubled space in the frame line makes
    // the count wrong, so words are split at single spaces. f:3f80 lacks four of the eight digits
    // a float takes, s:4 is half a byte, and the call with ten integers is one over the limit.
    const Case cases[] = {
        {"frobnicate 1", "unknown record 'frobnicate'"},
        {"frame 1 2 3", "'frame' takes 4 numbers"},
        {"frame 1 2 3 x", "not a 32-bit number"},
        {"capture 99999999999", "not a 32-bit number"},
        {"event 8 screen", "neither 'device' nor a number"},
        {"call VELT_X i:1", "'=' and a result"},
        {"call VELT_X f:3f80 = void", "bad argument 'f:3f80'"},
        {"call VELT_X s:4 = void", "bad argument 's:4'"},
        {"call VELT_X s:zz = void", "bad argument 's:zz'"},
        {"call VELT_X q:1 = void", "bad argument 'q:1'"},
        {"call VELT_X i:1 = yes", "bad result 'yes'"},
        {"call VELT_X i:1 i:1 i:1 i:1 i:1 i:1 i:1 i:1 i:1 i:1 = void", "more than 9 arguments"},
        {"background 726f6f6d", "one s:<hex> path"},
        {"backbuffer 0 10", "back buffer size out of range"},
        {"frame  1 2 3 4", "'frame' takes 4 numbers"},
        {"driver d3d11", "'driver' takes ogl or software"},
        {"driver ogl\ndriver ogl", "'driver' must come once"},
    };
    for (const Case& c : cases) {
        Recording r;
        std::string error;
        const std::string text = std::string("PGFXREC 1\nbackbuffer 8 8\n") + c.line + "\n";
        EXPECT_FALSE(ParseRecording(text, r, &error)) << c.line;
        EXPECT_EQ(error.rfind(std::strchr(c.line, '\n') ? "line 4: " : "line 3: ", 0), 0u) << c.line << " -> " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.line << " -> " << error;
    }

    Recording r;
    std::string error;
    EXPECT_FALSE(ParseRecording("PGFXREC 3\n", r, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    EXPECT_FALSE(ParseRecording("PGFXREC 1\nstartup\n", r, &error));
    EXPECT_NE(error.find("'backbuffer' must come before"), std::string::npos) << error;
    // Empty text is an error, not a recording with no records.
    EXPECT_FALSE(ParseRecording("", r, &error));
    EXPECT_FALSE(LoadRecording("/nonexistent/recording.txt", r, &error));
    EXPECT_NE(error.find("/nonexistent/recording.txt"), std::string::npos) << error;
}

// A recording of format 2 ends with its end line: one cut short at a line
// boundary, which would otherwise read as a shorter run, is refused, and so
// is anything after the end. Format 1, from before the end line, reads as
// before and says it has none.
TEST(RecordingReader, AFormat2RecordingWithoutItsEndLineIsRefused) {
    const std::string whole = "PGFXREC 2\nbackbuffer 8 8\nstartup\nframe 0 0 0 0\ncapture 0\nshutdown\nend\n";
    Recording r;
    std::string error;
    ASSERT_TRUE(ParseRecording(whole, r, &error)) << error;
    EXPECT_TRUE(r.endMarked);
    // The end line sets endMarked but is not stored: seven lines, less the format line and the end
    // line, leave five records.
    EXPECT_EQ(r.records.size(), 5u);
    // Windows line ends are accepted, and blank lines may follow the end line; the refusal below
    // concerns further records.
    ASSERT_TRUE(ParseRecording("PGFXREC 2\r\nbackbuffer 8 8\r\nend\r\n\r\n", r, &error)) << error;

    const struct {
        std::string text;
        const char* says;
    } refused[] = {
        // Cut after each of its lines but the last.
        {whole.substr(0, whole.find("startup")), "line 2: the recording stops before its 'end' line"},
        {whole.substr(0, whole.find("capture")), "line 4: the recording stops before its 'end' line"},
        {whole.substr(0, whole.find("end")), "line 6: the recording stops before its 'end' line"},
        {whole + "frame 1 0 0 0\n", "line 8: a record after 'end'"},
        {"PGFXREC 2\nbackbuffer 8 8\nend now\n", "line 3: 'end' takes nothing"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ParseRecording(c.text, r, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << " -> " << error;
    }

    ASSERT_TRUE(ParseRecording("PGFXREC 1\nbackbuffer 8 8\nstartup\n", r, &error)) << error;
    // The same Recording had endMarked set by a parse above, so this also shows that a new parse
    // clears it.
    EXPECT_FALSE(r.endMarked);
    EXPECT_FALSE(ParseRecording("PGFXREC 1\nbackbuffer 8 8\nend\n", r, &error));  // not a record of format 1
}

TEST(HandleMapping, TranslatesHandleArgumentsByKindAndOrderOfReturn) {
    const std::string header =
        "import int VELT_TEXTURE_Load(String Filename);\r\n"
        "import int VELT_PARTICLE_EMITTER_Clone(int SourceParticleEmitterHandle);\r\n"
        "import void VELT_PARTICLE_EMITTER_SetTexture(int ParticleEmitterHandle, int TextureHandle);\r\n"
        "import int VELT_SPRITE_Create();\r\n"
        "import void VELT_SPRITE_SetColour_1(int SpriteHandle, int R, int G, int B, int A);\r\n"
        "\r\n";
    // The declarations end in CR LF and a blank line follows them; neither adds a shape, so five
    // declarations give five entries, keyed by function name.
    const auto shapes = ReadHeaderShapes(header);
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_EQ(shapes.at("VELT_TEXTURE_Load").result, HandleKind::Texture);
    EXPECT_EQ(shapes.at("VELT_TEXTURE_Load").parameters, std::vector<HandleKind>{HandleKind::None});
    EXPECT_EQ(shapes.at("VELT_PARTICLE_EMITTER_Clone").result, HandleKind::Emitter);
    // The parameter is called SourceParticleEmitterHandle here and ParticleEmitterHandle in the
    // next function, and both must give the emitter kind.
    EXPECT_EQ(shapes.at("VELT_PARTICLE_EMITTER_Clone").parameters, std::vector<HandleKind>{HandleKind::Emitter});
    EXPECT_EQ(shapes.at("VELT_PARTICLE_EMITTER_SetTexture").parameters,
              (std::vector<HandleKind>{HandleKind::Emitter, HandleKind::Texture}));
    EXPECT_EQ(shapes.at("VELT_SPRITE_Create").result, HandleKind::Sprite);
    EXPECT_TRUE(shapes.at("VELT_SPRITE_Create").parameters.empty());
    // Parameters that are not handles keep their place in the list, so a parameter's index matches
    // the argument's index in a call. R is an int like SpriteHandle but has kind None: the type
    // alone does not make a handle.
    EXPECT_EQ(shapes.at("VELT_SPRITE_SetColour_1").parameters.size(), 5u);
    EXPECT_EQ(shapes.at("VELT_SPRITE_SetColour_1").parameters[1], HandleKind::None);

    // A 64-bit run's emitter address against a 32-bit one's; equal values of
    // another kind and never-returned values pass through.
    HandleMap map;
    // The first value is the one in the recording, the second the one this run returned for the
    // same call.
    map.Learn(HandleKind::Emitter, 0x5A5A10, 0x3310);
    map.Learn(HandleKind::Texture, 1, 1);
    EXPECT_EQ(map.Translate(HandleKind::Emitter, 0x5A5A10), 0x3310);
    // The lookup goes by kind and value together. Without the kind, a texture number or a plain
    // integer that happened to equal an emitter's address would be rewritten.
    EXPECT_EQ(map.Translate(HandleKind::Texture, 0x5A5A10), 0x5A5A10);
    EXPECT_EQ(map.Translate(HandleKind::None, 0x5A5A10), 0x5A5A10);
    EXPECT_EQ(map.Translate(HandleKind::Emitter, 12345), 12345);
    // A recorded value handed out again later names the newer object.
    map.Learn(HandleKind::Emitter, 0x5A5A10, 0x4410);
    EXPECT_EQ(map.Translate(HandleKind::Emitter, 0x5A5A10), 0x4410);
}

}  // namespace
}  // namespace pgfx::replay
