/*
 * Checks how the plug-in maps native pixels onto the picture, and the frame clock, scroll offsets
 * and room-change queries beside it. State lives in globals such as gDisplay and gClock, so the
 * tests drive the script and display functions in the order the plug-in needs, then read those
 * globals. The script gives a native size first, the geometry step measures a device against it,
 * and the emitter view is set up from the result. After that AdvanceFrame ticks the clock and
 * refreshes the scroll offsets, while RefreshDisplayGeometry follows a picture that has changed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/back_buffer_device.h"
#include "d3d9/software_device.h"
#include "display/display.h"
#include "plugin/plugin_state.h"
#include "plugin/script_functions.h"
#include "support/float_bits.h"

namespace {

using pgfx::gClock;
using pgfx::gDisplay;
using pgfx::testing::BackBufferDevice;
using pgfx::testing::BackBufferFault;

// The host's viewport, and the order in which the plug-in asks for it.
int gViewportX = 0;
int gViewportY = 0;
// Each read appends its letter, so the string shows both the order of the reads and how many there
// were: "YX" means one read of Y, then one of X.
std::string gViewportCalls;
int ViewportX() {
    gViewportCalls += 'X';
    return gViewportX;
}
int ViewportY() {
    gViewportCalls += 'Y';
    return gViewportY;
}

void ResetState() {
    gDisplay = {};
    gClock = {};
    pgfx::gLastRoomSeen = 99999;
    pgfx::gLastRoomSeenSecond = 99999;
    pgfx::gPlugin = {};
    pgfx::gHostViewport = {};
    gViewportX = 0;
    gViewportY = 0;
    gViewportCalls.clear();
    pgfx::win32::SetTickCount(0);
}

// Resetting on both sides keeps a test from depending on what ran before it, and keeps hooks or a
// time scalar set here from reaching whatever runs after it.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override { ResetState(); }

    // Native size from the script, then the two geometry steps of device
    // initialisation on a back buffer of the given size.
    void InitialiseOn(BackBufferDevice& device, int nativeWidth, int nativeHeight) {
        // The native size has to come first because the geometry step divides the picture by it:
        // 640 pixels over a native 320 give a scale of 2. This call also sets the time scalar back
        // to 1.
        pgfx::script::VELT_GRAPHICS_Initialise(nativeWidth, nativeHeight);
        pgfx::SetupDisplayGeometry(&device);
        pgfx::SetupEmitterView();
    }
};

// One row of input and the expected geometry. storedHeight is the height kept after the 480-line
// rule, so it can be 400 for a back buffer of 480. The cull rectangle is the stored picture
// widened by a fifth of its size on each side: 640x400 gives -128 to 768 across and -80 to 480
// down, with the letterbox offset left out.
struct GeometryCase {
    int nativeWidth, nativeHeight;
    UINT backWidth, backHeight;
    std::uint32_t storedHeight;
    float scaleX, scaleY, letterbox;
    float cullLeft, cullTop, cullRight, cullBottom;
};

// The band appears when the back buffer has 480 lines and the native height times the horizontal
// scale falls short of 480. A native 320x200 on 640x480 gives 200 * 2 = 400, so 400 lines are
// kept, with 40 above and 40 below. A native 320x239 gives 478, still short, so its vertical scale
// becomes 400 / 239.
TEST_F(DisplayTest, GeometryFollowsTheBackBufferAndTheFourHundredEightyLineRule) {
    const GeometryCase cases[] = {
        {320, 200, 640, 480, 400, 2.0f, 2.0f, 40.0f, -128, -80, 768, 480},
        {320, 200, 800, 600, 600, 2.5f, 3.0f, 0.0f, -160, -120, 960, 720},
        {512, 200, 1024, 480, 400, 2.0f, 2.0f, 40.0f, -204.8f, -80, 1228.8f, 480},  // any width with 480 lines
        {320, 200, 640, 400, 400, 2.0f, 2.0f, 0.0f, -128, -80, 768, 480},
        {320, 240, 1024, 768, 768, 3.2f, 3.2f, 0.0f, -204.8f, -153.6f, 1228.8f, 921.6f},
        {300, 200, 640, 400, 400, static_cast<float>(640.0 / 300.0), 2.0f, 0.0f, -128, -80, 768, 480},
        // The band only for a picture short of 480 lines at the width's scale.
        {640, 480, 640, 480, 480, 1.0f, 1.0f, 0.0f, -128, -96, 768, 576},
        {320, 240, 640, 480, 480, 2.0f, 2.0f, 0.0f, -128, -96, 768, 576},
        {640, 400, 640, 480, 400, 1.0f, 1.0f, 40.0f, -128, -80, 768, 480},
        {320, 239, 640, 480, 400, 2.0f, static_cast<float>(400.0 / 239.0), 40.0f, -128, -80, 768, 480},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nativeWidth << "x" << c.nativeHeight << " on " << c.backWidth << "x"
                                          << c.backHeight);
        ResetState();
        BackBufferDevice device(c.backWidth, c.backHeight);
        InitialiseOn(device, c.nativeWidth, c.nativeHeight);
        EXPECT_EQ(gDisplay.BackBufferWidth, c.backWidth);
        EXPECT_EQ(gDisplay.BackBufferHeight, c.storedHeight);
        EXPECT_EQ(gDisplay.ScaleX, c.scaleX);
        EXPECT_EQ(gDisplay.ScaleY, c.scaleY);
        EXPECT_EQ(gDisplay.LetterboxOffset, c.letterbox);
        // The emitters keep their own copy of the scale, which must match the display's after
        // set-up.
        EXPECT_EQ(gDisplay.EmitterScaleX, gDisplay.ScaleX);
        EXPECT_EQ(gDisplay.EmitterScaleY, gDisplay.ScaleY);
        EXPECT_FLOAT_EQ(gDisplay.CullLeft, c.cullLeft);
        EXPECT_FLOAT_EQ(gDisplay.CullTop, c.cullTop);
        EXPECT_FLOAT_EQ(gDisplay.CullRight, c.cullRight);
        EXPECT_FLOAT_EQ(gDisplay.CullBottom, c.cullBottom);
        EXPECT_EQ(device.surface.references, 0) << "the back buffer surface is given back";
    }
}

// Today's engines: a native-size render target, or the back buffer with the
// viewport on the game's frame. The picture is the viewport.
TEST_F(DisplayTest, GeometryFromTheViewportOfTheBoundTarget) {
    // The scale is the viewport's size over the native size, after cutting the viewport to the
    // target. In the last row 640 columns starting at 320 leave 320 on a 640-wide target, so the
    // scale is 320 / 320 = 1 across and 480 / 200 = 2.4 down. That row also shows that the
    // 480-line band does not apply here: 200 lines at scale 1 are short of 480, yet the top stays
    // 0.
    const struct {
        const char* what;
        int nativeWidth, nativeHeight;
        UINT backWidth, backHeight;
        UINT targetWidth, targetHeight;  // 0: the back buffer stays bound
        D3DVIEWPORT9 viewport;
        float scaleX, scaleY, left, top;
        std::uint32_t extentWidth, extentHeight;
        float cullLeft, cullTop, cullRight, cullBottom;
    } cases[] = {
        {"native target 320x200", 320, 200, 1920, 1080, 320, 200, {0, 0, 320, 200, 0, 1}, 1, 1, 0, 0, 320, 200,
         -64, -40, 384, 240},
        {"native target 640x480, no band", 640, 480, 640, 480, 640, 480, {0, 0, 640, 480, 0, 1}, 1, 1, 0, 0, 640, 480,
         -128, -96, 768, 576},
        {"screen 320x200 in 1920x1080", 320, 200, 1920, 1080, 0, 0, {96, 0, 1728, 1080, 0, 1}, 5.4f, 5.4f, 96, 0,
         1824, 1080, 96 - 345.6f, -216, 96 + 1728 + 345.6f, 1296},
        {"screen 640x400 in 800x600", 640, 400, 800, 600, 0, 0, {0, 50, 800, 500, 0, 1}, 1.25f, 1.25f, 0, 50, 800,
         550, -160, 50 - 100, 960, 50 + 500 + 100},
        {"a viewport past the target is cut to it", 320, 200, 640, 480, 0, 0, {320, 0, 640, 480, 0, 1}, 1.0f, 2.4f,
         320, 0, 640, 480, 320 - 64, -96, 640 + 64, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetState();
        // These cases need a device with a bound render target and a viewport to read, which
        // BackBufferDevice does not offer.
        pgfx::sw::SoftwareDevice* device = pgfx::sw::SoftwareDevice::Create(c.backWidth, c.backHeight);
        ASSERT_NE(device, nullptr);
        IDirect3DTexture9* texture = nullptr;
        if (c.targetWidth) {
            ASSERT_EQ(device->CreateTexture(c.targetWidth, c.targetHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                            D3DPOOL_DEFAULT, &texture, nullptr),
                      D3D_OK);
            IDirect3DSurface9* level = nullptr;
            texture->GetSurfaceLevel(0, &level);
            device->SetRenderTarget(0, level);
            // GetSurfaceLevel handed out a reference of its own. It is returned here so that it
            // does not upset the count checked at the end.
            level->Release();
        }
        // Set after the render target, because Direct3D 9 resets the viewport to the whole surface
        // when target 0 changes.
        device->SetViewport(&c.viewport);
        pgfx::script::VELT_GRAPHICS_Initialise(c.nativeWidth, c.nativeHeight);
        pgfx::SetupDisplayGeometry(device);
        pgfx::SetupEmitterView();
        EXPECT_EQ(gDisplay.FromViewport, 1);
        EXPECT_FLOAT_EQ(gDisplay.ScaleX, c.scaleX);
        EXPECT_FLOAT_EQ(gDisplay.ScaleY, c.scaleY);
        EXPECT_EQ(gDisplay.PictureLeft, c.left);
        EXPECT_EQ(gDisplay.LetterboxOffset, c.top);
        // With a viewport these two fields hold the picture's right and bottom edges rather than
        // its size: 96 + 1728 = 1824, and 50 + 500 = 550.
        EXPECT_EQ(gDisplay.BackBufferWidth, c.extentWidth);
        EXPECT_EQ(gDisplay.BackBufferHeight, c.extentHeight);
        EXPECT_FLOAT_EQ(gDisplay.CullLeft, c.cullLeft);
        EXPECT_FLOAT_EQ(gDisplay.CullTop, c.cullTop);
        EXPECT_FLOAT_EQ(gDisplay.CullRight, c.cullRight);
        EXPECT_FLOAT_EQ(gDisplay.CullBottom, c.cullBottom);
        // Native (0, 0) of an emitter, with the viewport at (0, 0), is the picture's corner.
        EXPECT_FLOAT_EQ(gDisplay.ScrollOffsetX * gDisplay.EmitterScaleX, c.left);
        // The offset is in native pixels and the scale brings it back to target pixels: a top of
        // 50 at scale 1.25 is an offset of 40, and 40 * 1.25 = 50.
        EXPECT_FLOAT_EQ(gDisplay.ScrollOffsetY * gDisplay.EmitterScaleY, c.top);
        // The texture goes before the device, since Direct3D 9 resources hold a reference on their
        // device and the next check expects none to be left.
        if (texture) texture->Release();
        EXPECT_EQ(device->Release(), 0u) << "every surface the geometry step took is given back";
    }
}

// When nothing can be measured, the native size stands in for the back buffer and both scales are
// 1. A success code is not enough: a null surface and a surface of 0x0 pixels take the same path
// as an outright failure.
TEST_F(DisplayTest, ABackBufferThatCannotBeReadLeavesNativePixelsOneToOne) {
    struct Case {
        const char* what;
        BackBufferFault fault;
        UINT width, height;
    };
    const Case cases[] = {
        {"GetBackBuffer fails", BackBufferFault::GetBackBufferFails, 640, 480},
        {"GetBackBuffer gives null", BackBufferFault::NullSurface, 640, 480},
        {"GetDesc fails", BackBufferFault::GetDescFails, 640, 480},
        {"the back buffer has no pixels", BackBufferFault::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetState();
        BackBufferDevice device(c.width, c.height, c.fault);
        InitialiseOn(device, 320, 480);
        EXPECT_EQ(gDisplay.BackBufferWidth, 320u);
        EXPECT_EQ(gDisplay.BackBufferHeight, 480u);  // the letterbox rule is for measured back buffers
        EXPECT_EQ(gDisplay.ScaleX, 1.0f);
        EXPECT_EQ(gDisplay.ScaleY, 1.0f);
        EXPECT_EQ(gDisplay.LetterboxOffset, 0.0f);
        // The GetDesc case matters most here, because the surface has already been handed out with
        // a reference when the read fails, and that path must give it back too.
        EXPECT_EQ(device.surface.references, 0);
    }
}

TEST_F(DisplayTest, ANativeSizeOfZeroOrLessScalesThatAxisByOne) {
    BackBufferDevice device(640, 480);
    // Zero would divide by zero and -200 would mirror the picture, so each axis falls back to 1.
    // The back buffer itself is still measured, and its 480 lines still get the band: 400 kept and
    // an offset of 40.
    InitialiseOn(device, 0, -200);
    EXPECT_EQ(gDisplay.ScaleX, 1.0f);
    EXPECT_EQ(gDisplay.ScaleY, 1.0f);
    EXPECT_EQ(gDisplay.BackBufferWidth, 640u);
    EXPECT_EQ(gDisplay.BackBufferHeight, 400u);
    EXPECT_EQ(gDisplay.LetterboxOffset, 40.0f);
}

TEST_F(DisplayTest, InitialiseLaterChangesTheNativeSizeButNotTheScale) {
    BackBufferDevice device(640, 480);
    InitialiseOn(device, 320, 200);
    // Only the stored native size follows this call. Measured against 640x400 the horizontal scale
    // would be 1, but it stays at the 2 found during set-up.
    pgfx::script::VELT_GRAPHICS_Initialise(640, 400);
    EXPECT_EQ(gDisplay.NativeWidth, 640);
    EXPECT_EQ(gDisplay.NativeHeight, 400);
    EXPECT_EQ(gDisplay.ScaleX, 2.0f);
    EXPECT_EQ(gDisplay.ScaleY, 2.0f);
}

// The engine resets its device on a resize or a switch to full screen and
// does not say so: the frame step measures the picture again, and the
// geometry, the emitters' scale and their cull rectangle follow a change.
TEST_F(DisplayTest, ThePictureIsMeasuredAgainAndFollowedWhenItMoves) {
    BackBufferDevice device(640, 480);
    InitialiseOn(device, 320, 200);
    pgfx::PictureMap before;
    const pgfx::DisplayGeometry unchanged = gDisplay;
    EXPECT_FALSE(pgfx::RefreshDisplayGeometry(&device, before)) << "nothing moved";
    // Comparing the whole struct means that a refresh which finds no change must leave every field
    // alone, scroll offsets included.
    EXPECT_EQ(std::memcmp(&gDisplay, &unchanged, sizeof gDisplay), 0);

    device.surface.width = 800;
    device.surface.height = 600;
    pgfx::script::VELT_GRAPHICS_Initialise(640, 400);  // later native sizes leave the scale alone
    // The new scale uses the native size from set-up, not the later one: 800 / 320 = 2.5 and 600 /
    // 200 = 3, where 640x400 would have given 1.25 and 1.5. On success the old map is handed back
    // in before, so a caller can relate old positions to new ones.
    ASSERT_TRUE(pgfx::RefreshDisplayGeometry(&device, before));
    EXPECT_EQ(before, (pgfx::PictureMap{0.0f, 40.0f, 2.0f, 2.0f}));
    EXPECT_EQ(pgfx::CurrentPictureMap(), (pgfx::PictureMap{0.0f, 0.0f, 2.5f, 3.0f}));
    EXPECT_EQ(gDisplay.BackBufferHeight, 600u);
    EXPECT_EQ(gDisplay.EmitterScaleX, 2.5f);
    EXPECT_EQ(gDisplay.EmitterScaleY, 3.0f);
    EXPECT_FLOAT_EQ(gDisplay.CullLeft, -160.0f);
    EXPECT_FLOAT_EQ(gDisplay.CullBottom, 720.0f);
    EXPECT_EQ(device.surface.references, 0);

    // A device that cannot be measured for a moment keeps the picture.
    pgfx::testing::BackBufferDevice failing(1024, 768, BackBufferFault::GetBackBufferFails);
    // Unlike set-up, a refresh that cannot measure does not fall back to one-to-one pixels; it
    // returns false and the last good scale stays.
    EXPECT_FALSE(pgfx::RefreshDisplayGeometry(&failing, before));
    EXPECT_EQ(gDisplay.ScaleX, 2.5f);
}

TEST_F(DisplayTest, InitialiseResetsTheTimeScalarThatAnyValueMaySet) {
    // The script side passes a float as its bit pattern, hence BitsFromFloat. The value is stored
    // without clamping, negative and infinite ones included, and a later Initialise overwrites it
    // with 1.
    pgfx::script::VELT_GRAPHICS_SetTimeScalar(pgfx::BitsFromFloat(3.0f));
    EXPECT_EQ(gClock.TimeScalar, 3.0f);
    EXPECT_EQ(pgfx::gPlugin.InitialiseCalled, 0);
    pgfx::script::VELT_GRAPHICS_Initialise(320, 200);
    EXPECT_EQ(gClock.TimeScalar, 1.0f);
    EXPECT_EQ(pgfx::gPlugin.InitialiseCalled, 1);

    pgfx::script::VELT_GRAPHICS_SetTimeScalar(pgfx::BitsFromFloat(-0.5f));
    EXPECT_EQ(gClock.TimeScalar, -0.5f);
    pgfx::script::VELT_GRAPHICS_SetTimeScalar(pgfx::BitsFromFloat(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(gClock.TimeScalar, std::numeric_limits<float>::infinity());
}

TEST_F(DisplayTest, ScrollOffsetsCountTheViewportOnceAtSetUpAndTwiceEachFrame) {
    // The hooks go in before set-up because set-up already reads the viewport once.
    pgfx::gHostViewport.X = ViewportX;
    pgfx::gHostViewport.Y = ViewportY;
    gViewportX = 10;
    gViewportY = 7;
    BackBufferDevice device(640, 480);
    InitialiseOn(device, 320, 200);
    EXPECT_EQ(gViewportCalls, "YX");
    EXPECT_EQ(gDisplay.ScrollOffsetX, -10.0f);
    EXPECT_EQ(gDisplay.ScrollOffsetY, 20.0f - 7.0f);  // 40 letterbox lines / scale 2 - vy

    gViewportCalls.clear();
    pgfx::AdvanceFrame();
    // The doubling comes from arithmetic, not from a second read: each function is still called
    // once, Y first. X becomes -2 * 10 = -20 and Y becomes 40 / 2 - 2 * 7 = 6.
    EXPECT_EQ(gViewportCalls, "YX");
    EXPECT_EQ(gDisplay.ScrollOffsetX, -20.0f);
    EXPECT_EQ(gDisplay.ScrollOffsetY, 20.0f - 14.0f);

    // Viewport values far beyond what doubling in int could hold.
    gViewportX = std::numeric_limits<int>::max();
    // Doubling the largest int overflows in int arithmetic, so the product has to be formed in a
    // wider type before it is narrowed to float.
    pgfx::AdvanceFrame();
    EXPECT_EQ(gDisplay.ScrollOffsetX, static_cast<float>(-2.0 * std::numeric_limits<int>::max()));
}

// ResetState leaves the host's viewport functions unset. Both set-up and the frame step must then
// take 0 for each axis, leaving just the letterbox share of 40 / 2 = 20.
TEST_F(DisplayTest, WithoutViewportFunctionsTheViewportIsTheOrigin) {
    BackBufferDevice device(640, 480);
    InitialiseOn(device, 320, 200);
    EXPECT_EQ(gDisplay.ScrollOffsetX, 0.0f);
    EXPECT_EQ(gDisplay.ScrollOffsetY, 20.0f);
    pgfx::AdvanceFrame();
    EXPECT_EQ(gDisplay.ScrollOffsetX, 0.0f);
    EXPECT_EQ(gDisplay.ScrollOffsetY, 20.0f);
}

TEST_F(DisplayTest, TheClockMeasuresTicksInSecondsAcrossTheWrap) {
    struct Step {
        DWORD tick;
        float seconds;
    };
    // Steps run in order, each measured from the one before. Unsigned subtraction carries the
    // clock over the wrap: 0x10 - 0xFFFFFFF0 is 0x20, or 32 ms. The first step expects 0 rather
    // than 5 s, although the reset clock holds a last tick of 0.
    const Step steps[] = {
        {5000, 0.0f},                                   // the first tick has nothing to measure from
        {5016, static_cast<float>(16 / 1000.0)},
        {5016, 0.0f},                                   // the same millisecond
        {0xFFFFFFF0u, static_cast<float>(0xFFFFFFF0u - 5016u) / 1000.0f},
        {0x00000010u, static_cast<float>(32 / 1000.0)}, // past 2^32
    };
    for (const Step& step : steps) {
        pgfx::win32::SetTickCount(step.tick);
        pgfx::TickFrameClock();
        EXPECT_FLOAT_EQ(gClock.FrameSeconds, step.seconds) << "tick " << step.tick;
        EXPECT_EQ(gClock.LastTick, step.tick);
    }
}

TEST_F(DisplayTest, AdvanceFrameTicksTheClock) {
    pgfx::win32::SetTickCount(100);
    pgfx::AdvanceFrame();
    pgfx::win32::SetTickCount(150);
    pgfx::AdvanceFrame();
    EXPECT_EQ(gClock.FrameSeconds, 0.05f);
    EXPECT_EQ(gClock.LastTick, 150u);
}

// The step handed on to the emitters: the frame's seconds times the time
// scalar, whatever the scalar's sign.
TEST_F(DisplayTest, AdvanceFrameReturnsTheEmittersStep) {
    struct Case {
        DWORD elapsed;  // ms
        float scalar;
        float step;
    };
    // The products are exact in binary, such as 0.125 * -4 = -0.5, so the steps can be compared
    // for equality.
    const Case cases[] = {{250, 1.0f, 0.25f}, {250, 2.0f, 0.5f}, {125, -4.0f, -0.5f}, {1000, 0.0f, 0.0f}};
    DWORD tick = 1000;
    pgfx::win32::SetTickCount(tick);
    // This frame gives the clock its starting tick; without it the first case would measure 0 s
    // instead of 250 ms.
    EXPECT_EQ(pgfx::AdvanceFrame(), 0.0f) << "the first frame lasts 0 s";
    for (const Case& c : cases) {
        gClock.TimeScalar = c.scalar;
        tick += c.elapsed;
        pgfx::win32::SetTickCount(tick);
        EXPECT_EQ(pgfx::AdvanceFrame(), c.step) << c.elapsed << " ms at " << c.scalar;
    }
}

TEST_F(DisplayTest, RoomMemoriesAreIndependent) {
    using pgfx::script::VELT_HasGameRoomChanged;
    using pgfx::script::VELT_HasGameRoomChanged_SecondTest;
    EXPECT_EQ(VELT_HasGameRoomChanged(5), 1);
    EXPECT_EQ(VELT_HasGameRoomChanged(5), 0);
    EXPECT_EQ(VELT_HasGameRoomChanged_SecondTest(5), 1);
    EXPECT_EQ(VELT_HasGameRoomChanged_SecondTest(5), 0);
    // Moving the first memory to room 6 makes room 5 a change for it again, while the second
    // memory still holds 5 and reports none.
    EXPECT_EQ(VELT_HasGameRoomChanged(6), 1);
    EXPECT_EQ(VELT_HasGameRoomChanged(5), 1);
    EXPECT_EQ(VELT_HasGameRoomChanged_SecondTest(5), 0);
}

// A query compares the room with the remembered one, so asking first about 99999 itself is no
// change.
TEST_F(DisplayTest, RoomMemoriesStartAtNinetyNineThousandNineHundredNinetyNine) {
    EXPECT_EQ(pgfx::script::VELT_HasGameRoomChanged(99999), 0);
    EXPECT_EQ(pgfx::script::VELT_HasGameRoomChanged_SecondTest(99999), 0);
}

}  // namespace
