// The three ways the engine renders, for the native and window sizes game
// makers use: the bound target, its viewport and scissor, the game's
// picture in it, and where the player sees that picture.
#include <gtest/gtest.h>

#include "device/frame_layout.h"
#include "replay/recording.h"

namespace pgfx::layout {
namespace {

using M = RenderMode;

// Each row fixes the whole layout for one mode and pair of sizes, so a changed rule shows up as
// the exact field that moved. Sizes that do not divide evenly carry the most weight: 320x200 in
// 1920x1080 stretches by 6 across and 5.4 down in BackBuffer mode, but by 5.4 both ways in Native
// and Screen mode, which leaves 96 pixels at each side.
TEST(FrameLayout, EveryModeForTheUsualSizes) {
    const struct {
        M mode;
        // Native width and height, then back buffer width and height. A native size that is not
        // positive in either dimension counts as unknown.
        int nw, nh, bw, bh;
        bool backBuffer;    // the back buffer is bound during the events
        Rect viewport;      // on the bound target
        bool scissor;
        // Differs from the shown rectangle only where the engine binds a target of its own. In
        // Native mode the picture stays 1:1 in that target, and the stretch comes later, on the
        // way to the back buffer.
        Rect picture;       // native (0, 0) to (nw, nh) in the bound target
        // For 640x400 in 800x600 the proportional scale is the smaller of 1.25 and 1.5, so the
        // picture is 800x500 and starts at y = (600 - 500) / 2 = 50.
        Rect shown;         // the picture on the back buffer
    } cases[] = {
        // Up to 3.4.0: the back buffer, the 480-line rule.
        {M::BackBuffer, 320, 200, 640, 480, true, {0, 0, 640, 480}, false, {0, 40, 640, 400}, {0, 40, 640, 400}},
        {M::BackBuffer, 320, 200, 1280, 800, true, {0, 0, 1280, 800}, false, {0, 0, 1280, 800}, {0, 0, 1280, 800}},
        {M::BackBuffer, 320, 200, 1920, 1080, true, {0, 0, 1920, 1080}, false, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {M::BackBuffer, 640, 480, 640, 480, true, {0, 0, 640, 480}, false, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {M::BackBuffer, 320, 240, 640, 480, true, {0, 0, 640, 480}, false, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {M::BackBuffer, 640, 480, 1920, 1080, true, {0, 0, 1920, 1080}, false, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {M::BackBuffer, 640, 400, 800, 600, true, {0, 0, 800, 600}, false, {0, 0, 800, 600}, {0, 0, 800, 600}},
        // 3.4.1 and later: a native-size target, stretched proportionally and centred.
        {M::Native, 320, 200, 640, 480, false, {0, 0, 320, 200}, true, {0, 0, 320, 200}, {0, 40, 640, 400}},
        {M::Native, 320, 200, 1280, 800, false, {0, 0, 320, 200}, true, {0, 0, 320, 200}, {0, 0, 1280, 800}},
        {M::Native, 320, 200, 1920, 1080, false, {0, 0, 320, 200}, true, {0, 0, 320, 200}, {96, 0, 1728, 1080}},
        {M::Native, 640, 480, 640, 480, false, {0, 0, 640, 480}, true, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {M::Native, 640, 480, 1920, 1080, false, {0, 0, 640, 480}, true, {0, 0, 640, 480}, {240, 0, 1440, 1080}},
        {M::Native, 640, 400, 800, 600, false, {0, 0, 640, 400}, true, {0, 0, 640, 400}, {0, 50, 800, 500}},
        // Render at screen resolution: the back buffer, viewport and scissor on the frame.
        {M::Screen, 320, 200, 640, 480, true, {0, 40, 640, 400}, true, {0, 40, 640, 400}, {0, 40, 640, 400}},
        {M::Screen, 320, 200, 1280, 800, true, {0, 0, 1280, 800}, true, {0, 0, 1280, 800}, {0, 0, 1280, 800}},
        {M::Screen, 320, 200, 1920, 1080, true, {96, 0, 1728, 1080}, true, {96, 0, 1728, 1080}, {96, 0, 1728, 1080}},
        {M::Screen, 640, 480, 640, 480, true, {0, 0, 640, 480}, true, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {M::Screen, 640, 480, 1920, 1080, true, {240, 0, 1440, 1080}, true, {240, 0, 1440, 1080}, {240, 0, 1440, 1080}},
        {M::Screen, 640, 400, 800, 600, true, {0, 50, 800, 500}, true, {0, 50, 800, 500}, {0, 50, 800, 500}},
        // No native size known: the back buffer 1:1 in every mode.
        {M::Native, 0, 0, 640, 480, true, {0, 0, 640, 480}, false, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {M::Screen, -5, 200, 800, 600, true, {0, 0, 800, 600}, false, {0, 0, 800, 600}, {0, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << RenderModeName(c.mode) << " " << c.nw << "x" << c.nh << " in " << c.bw
                                          << "x" << c.bh);
        const FrameLayout l = ComputeFrameLayout(c.mode, c.nw, c.nh, c.bw, c.bh);
        EXPECT_EQ(l.targetIsBackBuffer, c.backBuffer);
        // The bound target is as large as the back buffer when that is bound, and native size
        // otherwise.
        EXPECT_EQ(l.targetWidth, c.backBuffer ? c.bw : c.nw);
        EXPECT_EQ(l.targetHeight, c.backBuffer ? c.bh : c.nh);
        EXPECT_EQ(l.viewport, c.viewport);
        EXPECT_EQ(l.scissor, c.scissor);
        EXPECT_EQ(l.picture, c.picture);
        EXPECT_EQ(l.shown, c.shown);
        // Guards the divisions below. Both dimensions must be positive, so the row with -5x200
        // takes the 1:1 path although its height is valid.
        const bool hasNative = c.nw > 0 && c.nh > 0;
        if (hasNative) {
            // The scale is measured in the bound target, not on the window: it is 1 for all Native
            // rows with a known size, while Screen mode gives 1728 / 320 = 5.4 for 320x200 in
            // 1920x1080.
            EXPECT_DOUBLE_EQ(l.scaleX, double(c.picture.width) / c.nw);
            EXPECT_DOUBLE_EQ(l.scaleY, double(c.picture.height) / c.nh);
        }
        // The native picture's far corner is the shown picture's far corner.
        double x, y;
        // With no native size, the back buffer's own size stands in for it, since the mapping is
        // then 1:1. With one, Native mode maps (320, 200) in 1920x1080 to (96 + 1728, 1080) =
        // (1824, 1080).
        NativeToShown(l, hasNative ? c.nw : c.bw, hasNative ? c.nh : c.bh, x, y);
        EXPECT_DOUBLE_EQ(x, c.shown.x + c.shown.width);
        EXPECT_DOUBLE_EQ(y, c.shown.y + c.shown.height);
    }
}

// The room is scrolled by (10, 4) in native pixels. The scroll is taken off before scaling, so an
// object at (50, 20) lands at 96 + (50 - 10) * 5.4 = 312 across and (20 - 4) * 5.4 = 86.4 down,
// while a GUI at the same spot keeps its full offset and lands at (366, 108).
TEST(FrameLayout, LayersScrollWithTheRoomButGuisDoNot) {
    // 320x200 at screen resolution in 1920x1080: 5.4 pixels a native pixel, from x 96.
    const FrameLayout l = ComputeFrameLayout(M::Screen, 320, 200, 1920, 1080);
    const struct {
        Layer layer;
        int x, y;
        double wantX, wantY;
    } cases[] = {
        {Layer::Background, 0, 0, 96 - 10 * 5.4, -4 * 5.4},
        {Layer::Objects, 50, 20, 96 + 40 * 5.4, 16 * 5.4},
        {Layer::Gui, 50, 20, 96 + 50 * 5.4, 20 * 5.4},
    };
    for (const auto& c : cases) {
        const Placement p = PlaceLayer(l, c.layer, c.x, c.y, 10, 4);
        // The tolerance absorbs rounding, because 5.4 has no exact binary form and the order of
        // the operations can change the last bits.
        EXPECT_NEAR(p.x, c.wantX, 1e-9);
        EXPECT_NEAR(p.y, c.wantY, 1e-9);
        EXPECT_DOUBLE_EQ(p.scaleX, 5.4);
        EXPECT_DOUBLE_EQ(p.scaleY, 5.4);
    }
    // Without a native size the background is where the hosts always put it.
    const Placement legacy = PlaceLayer(ComputeFrameLayout(M::Native, 0, 0, 640, 480), Layer::Background, 0, 0, 30, 7);
    // Scale 1 and no margin leave just the negated scroll of (30, 7). These are whole numbers, so
    // exact comparison is sound.
    EXPECT_EQ(legacy.x, -30.0);
    EXPECT_EQ(legacy.y, -7.0);
    EXPECT_EQ(legacy.scaleX, 1.0);
}

TEST(FrameLayout, ModeNames) {
    for (M m : {M::BackBuffer, M::Native, M::Screen}) {
        M read = M::BackBuffer;
        // The returned value matters most for BackBuffer, where the variable already holds the
        // expected mode before the call.
        ASSERT_TRUE(ParseRenderMode(RenderModeName(m), read));
        EXPECT_EQ(read, m);
    }
    // Starts from a mode neither string names, so the last check shows that a failed parse leaves
    // the caller's value alone. Names are case-sensitive.
    M read = M::Screen;
    EXPECT_FALSE(ParseRenderMode("Native", read));
    EXPECT_FALSE(ParseRenderMode("", read));
    EXPECT_EQ(read, M::Screen);
}

}  // namespace
}  // namespace pgfx::layout

namespace pgfx::replay {
namespace {

// Names are written as "s:" followed by hex bytes, so "s:6f2e706e67" reads back as "o.png".
TEST(RecordingLayers, RenderLineAndLayerLines) {
    const std::string text =
        "PGFXREC 1\n"
        "backbuffer 1920 1080\n"
        "render screen 320 200\n"
        "startup\n"
        "frame 0 0 0 0\n"
        "background s:726f6f6d2e706e67\n"
        "event 8 device\n"
        "objects s:6f2e706e67 -12 40\n"
        "event 64 0\n"
        "gui s: 0 2147483647\n"
        "event 4 0\n";
    Recording r;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, r, &error)) << error;
    EXPECT_TRUE(r.render.given);
    EXPECT_EQ(r.render.mode, "screen");
    EXPECT_EQ(r.render.nativeWidth, 320);
    EXPECT_EQ(r.render.nativeHeight, 200);
    // The eight lines from startup on, plus one record from the lines before them, which puts the
    // background at index 3.
    ASSERT_EQ(r.records.size(), 9u);
    EXPECT_EQ(r.records[3].layer, Layer::Background);
    const Record& objects = r.records[5];
    // An objects line shares the background's record type; code that handles these records must
    // look at the layer to tell them apart.
    EXPECT_EQ(objects.type, Record::Type::Background);
    EXPECT_EQ(objects.layer, Layer::Objects);
    EXPECT_EQ(objects.name, "o.png");
    EXPECT_EQ(objects.numbers, (std::vector<std::int64_t>{-12, 40}));
    const Record& gui = r.records[7];
    EXPECT_EQ(gui.layer, Layer::Gui);
    // A bare "s:" is a valid, empty name.
    EXPECT_EQ(gui.name, "");
    // 2147483647 is the largest 32-bit signed value and still passes; one more is refused in the
    // test below.
    EXPECT_EQ(gui.numbers, (std::vector<std::int64_t>{0, 2147483647}));

    // A recording without a render line is read as before.
    ASSERT_TRUE(ParseRecording("PGFXREC 1\nbackbuffer 640 480\nstartup\n", r, &error)) << error;
    // The same recording object is reused and held a render line from the first parse, so this
    // also proves that parsing clears the old value.
    EXPECT_FALSE(r.render.given);
}

// The render line must follow the back buffer line, precede startup and appear once; breaking any
// of these gives the same message. It also needs a known mode and two positive sizes. Layer lines
// need the "s:" prefix and both coordinates.
TEST(RecordingLayers, RejectsMisplacedOrMalformedLines) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"PGFXREC 1\nrender native 320 200\nbackbuffer 640 480\n", "line 2: 'render' must come once"},
        {"PGFXREC 1\nbackbuffer 640 480\nstartup\nrender native 320 200\n", "line 4: 'render' must come once"},
        {"PGFXREC 1\nbackbuffer 640 480\nrender native 320 200\nrender native 320 200\n", "line 4: 'render' must come once"},
        {"PGFXREC 1\nbackbuffer 640 480\nrender stretched 320 200\n", "line 3: 'render' takes"},
        {"PGFXREC 1\nbackbuffer 640 480\nrender native 0 200\n", "line 3: 'render' takes"},
        {"PGFXREC 1\nbackbuffer 640 480\nrender native 320\n", "line 3: 'render' takes"},
        {"PGFXREC 1\nbackbuffer 640 480\nobjects s:61 1\n", "line 3: 'objects' takes"},
        {"PGFXREC 1\nbackbuffer 640 480\ngui 61 1 2\n", "line 3: 'gui' takes"},
        {"PGFXREC 1\nbackbuffer 640 480\ngui s:61 1 2147483648\n", "line 3: 'gui' takes"},
    };
    for (const auto& c : cases) {
        Recording r;
        std::string error;
        EXPECT_FALSE(ParseRecording(c.text, r, &error)) << c.text;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test and leaves the rest of the message free to change.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace pgfx::replay
