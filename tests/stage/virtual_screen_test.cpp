// The plug-in under drivers that hand it no device: it draws into the
// virtual screen of each drawing event through the published interface
// alone, asking for the screen only when it has something to draw, reading
// its size and depth every time and marking what it drew.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"
#include "session/session.h"

namespace {

using namespace pgfx::host;
namespace fs = std::filesystem;

constexpr int kWidth = 40, kHeight = 30;

class VirtualScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The six built-in textures, in the folder the plug-in loads from.
        fs::create_directories(dir / "DATA" / "TEXTURES" / "TGA");
        for (const char* file : pgfx::testing::kBuiltInTextures)
            ASSERT_TRUE(pgfx::testing::WriteTga(dir / "DATA" / "TEXTURES" / "TGA" / (std::string(file) + ".tga"), 1, 1,
                                                {0xFFFFFFFFu}));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }

    // A session under `driver`, started, with the game's native size given
    // and the device (the plug-in's own) taken at the first frame.
    void Start(Driver driver, int engineVersion = Engine::kDefaultVersion) {
        SessionOptions options;
        options.pluginPath = PGFX_PLUGIN_PATH;
        options.engineVersion = engineVersion;
        std::string error;
        session = Session::Open(options, &error);
        ASSERT_TRUE(session) << error;
        session->SetDriver(driver);
        ASSERT_TRUE(session->OpenDevice(kWidth, kHeight, &error)) << error;
        session->Startup();
        session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(kWidth), ScriptValue::Int(kHeight)});
        Frame(nullptr);
    }

    // The three drawing events of a frame with `screen` as every event's
    // virtual screen (null: none), each with data 0.
    void Frame(StageScreen* screen) {
        session->engine().SetStageScreen(screen);
        for (int event : {ags::AGSE_PRESCREENDRAW, ags::AGSE_PREGUIDRAW, ags::AGSE_POSTSCREENDRAW})
            session->SendEvent(event, 0);
        session->engine().SetStageScreen(nullptr);
    }

    // An untextured sprite of the given colour and blend mode at native
    // (x, y), w x h, in channel 4 (drawn at the pre-GUI event).
    int Sprite(float x, float y, float w, float h, int r, int g, int b, int a, int blend = 0) {
        const int s = session->Call("VELT_SPRITE_Create").integer;
        session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(s), ScriptValue::Float(x), ScriptValue::Float(y)});
        session->Call("VELT_SPRITE_SetWidth", {ScriptValue::Int(s), ScriptValue::Float(w)});
        session->Call("VELT_SPRITE_SetHeight", {ScriptValue::Int(s), ScriptValue::Float(h)});
        session->Call("VELT_SPRITE_SetChannelID", {ScriptValue::Int(s), ScriptValue::Int(4)});
        session->Call("VELT_SPRITE_SetBlendMode", {ScriptValue::Int(s), ScriptValue::Int(blend)});
        session->Call("VELT_SPRITE_SetColour_1",
                      {ScriptValue::Int(s), ScriptValue::Int(r), ScriptValue::Int(g), ScriptValue::Int(b), ScriptValue::Int(a)});
        return s;
    }
    void Add(int sprite) { session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(sprite)}); }

    const pgfx::testing::ScratchFolder dir = pgfx::testing::ScratchFolderForTest();
    std::unique_ptr<Session> session;
};

TEST_F(VirtualScreen, SoftwareDrawsIntoThePictureAndMarksWhatItDrew) {
    Start(Driver::Software);
    const int red = Sprite(10, 5, 8, 4, 255, 0, 0, 255);
    Add(red);
    StageScreen picture(kWidth, kHeight);
    picture.Fill(0xFF204060u);
    Frame(&picture);
    EXPECT_TRUE(picture.asked);
    EXPECT_EQ(picture.rowsTaken, 1);  // only the pre-GUI event had something to draw
    EXPECT_EQ(picture.rowsGivenBack, picture.rowsTaken);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 10 && x < 18 && y >= 5 && y < 9;
            ASSERT_EQ(picture.At(x, y), inside ? 0xFFFF0000u : 0xFF204060u) << x << "," << y;
        }
    ASSERT_EQ(picture.dirty.size(), 1u);
    const DirtyRegion d = picture.dirty[0];
    EXPECT_LE(d.left, 10);
    EXPECT_LE(d.top, 5);
    EXPECT_GE(d.right, 18);
    EXPECT_GE(d.bottom, 9);
    EXPECT_LE(d.right - d.left, 10);
}

TEST_F(VirtualScreen, RowsOfASubBitmapOrOutOfOrderGiveTheSamePicture) {
    // The engine's software driver hands out sub-bitmaps of a viewport,
    // whose rows lie further apart than they are wide; a bitmap may also be
    // put together from rows anywhere.
    Start(Driver::Software);
    const int first = Sprite(3.5f, 2.25f, 30, 20, 40, 200, 90, 160);
    const int second = Sprite(12, 8, 10, 10, 255, 128, 0, 255, 1);
    StageScreen plain(kWidth, kHeight), padded(kWidth, kHeight, 32, 7), bottomUp(kWidth, kHeight, 32, 0, true);
    for (StageScreen* screen : {&plain, &padded, &bottomUp}) {
        screen->Fill(0xFF808080u);
        Add(first);
        Add(second);
        Frame(screen);
    }
    EXPECT_NE(plain.At(20, 15), 0xFF808080u);
    EXPECT_EQ(padded.Pixels(), plain.Pixels());
    EXPECT_EQ(bottomUp.Pixels(), plain.Pixels());
    // The padding between rows stays as it was.
    EXPECT_EQ(padded.Row(0)[kWidth], 0xFF808080u);
}

TEST_F(VirtualScreen, AHardwareStageIsTransparentWhereNothingWasDrawn) {
    Start(Driver::OpenGL);
    Add(Sprite(10, 5, 8, 4, 255, 0, 0, 128));
    StageScreen stage(kWidth, kHeight);
    stage.Fill(0x00FF00FFu);
    Frame(&stage);
    EXPECT_EQ(stage.At(0, 0), 0x00FF00FFu);
    EXPECT_EQ(stage.At(9, 5), 0x00FF00FFu);
    EXPECT_EQ(stage.At(12, 6), 0x80FF0000u);  // straight alpha
}

TEST_F(VirtualScreen, NothingToDrawLeavesTheScreenAlone) {
    for (Driver driver : {Driver::OpenGL, Driver::Software}) {
        Start(driver);
        StageScreen stage(kWidth, kHeight);
        Frame(&stage);
        EXPECT_FALSE(stage.asked) << DriverName(driver);
        EXPECT_EQ(stage.rowsTaken, 0);
        // Drawing switched off: the same.
        Add(Sprite(0, 0, 10, 10, 255, 255, 255, 255));
        session->Call("VELT_GRAPHICS_Enable", {ScriptValue::Bool(false)});
        Frame(&stage);
        EXPECT_FALSE(stage.asked) << DriverName(driver);
    }
}

TEST_F(VirtualScreen, NoScreenOrOneItCannotDrawIntoDrawsNothingAndGoesOn) {
    Start(Driver::OpenGL);
    const int sprite = Sprite(0, 0, 10, 10, 255, 255, 255, 255);
    Add(sprite);
    Frame(nullptr);  // outside an event the engine gives none
    StageScreen sixteen(kWidth, kHeight, 16), empty(0, 0), huge(20000, 1);
    for (StageScreen* screen : {&sixteen, &empty, &huge}) {
        Add(sprite);
        Frame(screen);
        EXPECT_TRUE(screen->asked);
        EXPECT_EQ(screen->rowsTaken, 0) << screen->width() << "x" << screen->height() << "x" << screen->depth();
        screen->ResetRecord();
    }
    // Still drawing when a usable screen comes.
    Add(sprite);
    StageScreen stage(kWidth, kHeight);
    Frame(&stage);
    EXPECT_EQ(stage.At(5, 5), 0xFFFFFFFFu);
}

// AGS 3.6 and 4.0 raise the pre-screen draw once per room viewport, each
// with a virtual screen the size of that viewport's camera. The room's
// channels go into every one, at the pixels they were built at (a room
// point less the camera's position: GetViewportX/Y report the primary
// camera), and the rest of the frame's channels only at their own events.
TEST_F(VirtualScreen, EveryRoomViewportGetsTheRoomChannelsOnItsOwnCameraSizedScreen) {
    for (Driver driver : {Driver::OpenGL, Driver::Software}) {
        SCOPED_TRACE(DriverName(driver));
        Start(driver);
        const int room = Sprite(4, 3, 6, 5, 0, 255, 0, 255);
        session->Call("VELT_SPRITE_SetChannelID", {ScriptValue::Int(room), ScriptValue::Int(0)});
        const int gui = Sprite(30, 20, 4, 4, 0, 0, 255, 255);  // channel 4
        Add(room);
        Add(gui);
        // A zoomed-in camera (20x15) and one of the game's size, then the UI.
        StageScreen first(20, 15), second(kWidth, kHeight), ui(kWidth, kHeight);
        for (StageScreen* screen : {&first, &second, &ui}) screen->Fill(driver == Driver::OpenGL ? 0x00FF00FFu : 0xFF000000u);
        for (StageScreen* screen : {&first, &second}) {
            session->engine().SetStageScreen(screen);
            session->SendEvent(ags::AGSE_PRESCREENDRAW, 0);
        }
        session->engine().SetStageScreen(&ui);
        session->SendEvent(ags::AGSE_PREGUIDRAW, 0);
        session->SendEvent(ags::AGSE_POSTSCREENDRAW, 0);
        session->engine().SetStageScreen(nullptr);
        for (StageScreen* screen : {&first, &second}) {
            EXPECT_EQ(screen->At(4, 3), 0xFF00FF00u) << screen->width();
            EXPECT_EQ(screen->At(9, 7), 0xFF00FF00u) << screen->width();
            EXPECT_NE(screen->At(10, 8), 0xFF00FF00u) << screen->width();
        }
        EXPECT_NE(second.At(31, 21), 0xFF0000FFu);  // not a room channel
        EXPECT_EQ(ui.At(31, 21), 0xFF0000FFu);
        EXPECT_NE(ui.At(5, 4), 0xFF00FF00u);
    }
}

TEST_F(VirtualScreen, ASixteenBitGameStillGetsAThirtyTwoBitStage) {
    Start(Driver::OpenGL);
    session->engine().SetScreenDepth(16);
    Add(Sprite(0, 0, 10, 10, 0, 0, 255, 255));
    StageScreen stage(kWidth, kHeight);
    Frame(&stage);
    EXPECT_EQ(stage.At(5, 5), 0xFF0000FFu);
}

TEST_F(VirtualScreen, TheStageSizeIsReadAtEveryEvent) {
    Start(Driver::Software);
    const int sprite = Sprite(2, 2, 100, 100, 255, 255, 0, 255);
    for (int size : {10, 25, 40}) {
        Add(sprite);
        StageScreen screen(size, size);
        Frame(&screen);
        EXPECT_EQ(screen.At(size - 1, size - 1), 0xFFFFFF00u) << size;
        EXPECT_EQ(screen.At(1, 1), 0u) << size;
    }
}

TEST_F(VirtualScreen, EnginesBeforeMarkRegionDirtyAreNotAskedToMark) {
    Start(Driver::Software, 11);
    Add(Sprite(0, 0, 10, 10, 255, 255, 255, 255));
    StageScreen picture(kWidth, kHeight);
    Frame(&picture);
    EXPECT_EQ(picture.At(5, 5), 0xFFFFFFFFu);
    EXPECT_TRUE(picture.dirty.empty());
}

// The Software driver of 3.6 hands a room viewport's pre-screen draw a
// region of its whole screen where the camera is unzoomed and its viewport
// on the screen, else a bitmap of the camera's own. The plug-in finds the
// region's camera through ViewportToRoom and marks what it drew where the
// region lies on the whole screen; on a camera's own bitmap, whose place it
// cannot know, it marks nothing (the engine then redraws everything).
TEST_F(VirtualScreen, UnderSoftwareARegionIsMarkedWhereItLiesAndACamerasOwnBitmapNotAtAll) {
    Start(Driver::Software, 26);
    const int room = Sprite(4, 3, 6, 5, 0, 255, 0, 255);
    session->Call("VELT_SPRITE_SetChannelID", {ScriptValue::Int(room), ScriptValue::Int(0)});
    // The primary viewport reads (0, 0); this one, at (20, 10) on the screen,
    // looks at the room from (100, 50): room point (104, 53) is 4 and 3 into it.
    session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(room), ScriptValue::Float(104), ScriptValue::Float(53)});
    Add(room);
    StageScreen whole(kWidth, kHeight);
    whole.Fill(0xFF000000u);
    StageScreen region(whole, 20, 10, 20, 15);
    session->engine().SetScreenBitmap(&whole);
    session->engine().SetPointMaps(nullptr, [](std::int32_t& x, std::int32_t& y) {
        const bool in = x >= 20 && y >= 10 && x < 40 && y < 25;
        if (in) x += 80, y += 40;
    });
    session->engine().SetStageScreen(&region);
    session->SendEvent(ags::AGSE_PRESCREENDRAW, 0);
    session->engine().SetStageScreen(nullptr);
    EXPECT_EQ(region.At(4, 3), 0xFF00FF00u);
    EXPECT_EQ(whole.At(24, 13), 0xFF00FF00u);
    ASSERT_EQ(region.dirty.size(), 1u);
    EXPECT_LE(region.dirty[0].left, 24);
    EXPECT_LE(region.dirty[0].top, 13);
    EXPECT_GE(region.dirty[0].right, 30);
    EXPECT_GE(region.dirty[0].bottom, 18);
    EXPECT_GE(region.dirty[0].left, 20);
    EXPECT_GE(region.dirty[0].top, 10);
    EXPECT_TRUE(session->engine().abortMessages().empty());

    // A camera's own bitmap: the primary camera's place, unmarked.
    session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(room), ScriptValue::Float(4), ScriptValue::Float(3)});
    Add(room);
    StageScreen own(20, 15);
    session->engine().SetStageScreen(&own);
    session->SendEvent(ags::AGSE_PREGUIDRAW, 0);  // a new frame's pre-screen draw follows
    session->SendEvent(ags::AGSE_PRESCREENDRAW, 0);
    session->engine().SetStageScreen(nullptr);
    EXPECT_EQ(own.At(4, 3), 0xFF00FF00u);
    EXPECT_TRUE(own.dirty.empty());
}

}  // namespace
