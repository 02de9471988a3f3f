// Frames played in the engine's order, the tick count the host drives and
// the device state it leaves for the plug-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "d3d9/software_device.h"
#include "session/session.h"

namespace {

// The session keeps the images it shows: a copy of one the test made.
std::shared_ptr<const pgfx::image::Image> Shared(const pgfx::image::Image& image) {
    // The copy lets a test change or drop its own image while the session still holds this one.
    return std::make_shared<const pgfx::image::Image>(image);
}

using namespace pgfx::host;

// Turns the observer's callbacks into lines of text in the order they arrive, so that a test can
// compare a whole run, order included, with one list of strings.
class Log final : public HostObserver {
public:
    std::vector<std::string> lines;
    void OnStartup() override { lines.push_back("startup"); }
    // Frame number, tick count, then the viewport's x and y: "frame 1 25 3 4" is frame 1 at 25 ms
    // with the viewport at (3, 4).
    void OnFrameStart(int frame, std::uint32_t ticks, int x, int y) override {
        lines.push_back("frame " + std::to_string(frame) + " " + std::to_string(ticks) + " " + std::to_string(x) +
                        " " + std::to_string(y));
    }
    // The arguments are left out; the result is printed as its raw integer, whatever its type, so
    // a bool shows as a number.
    void OnScriptCall(const ScriptDeclaration& f, const std::vector<ScriptValue>&, const ScriptValue& r) override {
        lines.push_back("call " + f.name + " = " + std::to_string(r.integer));
    }
    void OnBackground(const std::string& path) override { lines.push_back("background " + path); }
    void OnEnterRoom(int room) override { lines.push_back("enterroom " + std::to_string(room)); }
    // Tells only whether the event came with the device; other data is written as 0.
    void OnEvent(int event, EventData data) override {
        lines.push_back("event " + std::to_string(event) + (data == EventData::Device ? " device" : " 0"));
    }
    void OnShutdown() override { lines.push_back("shutdown"); }
};

// Gives each test a session of its own with the plug-in loaded and a 64x48 device open, but not
// started: a test that needs Startup calls it itself.
class SessionFrames : public ::testing::Test {
protected:
    void SetUp() override {
        SessionOptions options;
        options.pluginPath = PGFX_PLUGIN_PATH;
        options.observer = &log;
        std::string error;
        session = Session::Open(options, &error);
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use session
        // without checking it.
        ASSERT_TRUE(session) << error;
        ASSERT_TRUE(session->OpenDevice(64, 48, &error)) << error;
    }
    // Declared before session so that it is destroyed after it: the session was given a pointer to
    // this log.
    Log log;
    std::unique_ptr<Session> session;
};

TEST_F(SessionFrames, AFrameRunsRoomEntryBackgroundAndTheThreeDrawingEventsInOrder) {
    pgfx::image::Image room;
    room.width = 2;
    room.height = 2;
    room.argb = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    session->Startup();
    session->SetBackground(Shared(room), "room.png");
    session->SetViewport(3, 4);
    // Asked for once, so "enterroom 7" is expected in frame 0 and must not come back in frame 1.
    session->RequestRoomEntry(7);
    session->PlayFrame(0);
    session->PlayFrame(1);
    session->Shutdown();
    // No frame rate is set here, so the 25 ticks of frame 1 also pin the default of 40 frames a
    // second (1000 / 40).
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "startup", "frame 0 0 3 4", "enterroom 7", "background room.png", "event 8 device",
                             "event 64 device", "event 4 device", "frame 1 25 3 4", "background room.png", "event 8 device",
                             "event 64 device", "event 4 device", "shutdown"}));
}

TEST_F(SessionFrames, TheBackgroundIsDrawnAtMinusTheViewportOverBlack) {
    pgfx::image::Image room;
    room.width = 4;
    room.height = 4;
    // Texel (x, y) gets the value y * 4 + x + 1, so no two are alike and none is the black of the
    // cleared screen.
    for (int i = 0; i < 16; ++i) room.argb.push_back(0xFF000000u | static_cast<std::uint32_t>(i + 1));
    session->SetBackground(Shared(room), "room.png");
    session->SetViewport(1, 2);
    session->PlayFrame(0);  // not started: the plug-in draws nothing
    auto* device = session->device();
    // With the viewport at (1, 2), screen (0, 0) shows room texel (1, 2), which is 0xFF00000A.
    EXPECT_EQ(device->Pixel(0, 0), room.at(1, 2));
    EXPECT_EQ(device->Pixel(2, 1), room.at(3, 3));
    // Screen x 3 would be room x 4, just past the last column, and in the next check screen y 2
    // would be room y 4, just past the last row.
    EXPECT_EQ(device->Pixel(3, 0), 0xFF000000u);
    EXPECT_EQ(device->Pixel(0, 2), 0xFF000000u);
}

// The expected value is frame * 1000 / fps, rounded once. At 30 fps frame 2 is 66.67, so 67, where
// adding up a rounded 33 per frame would give 66, and 990000 instead of 1000000 by frame 30000.
TEST_F(SessionFrames, TicksAreRoundedFromTheFrameNumberSoNoErrorAccumulates) {
    const struct {
        double fps;
        int frame;
        std::uint32_t ticks;
    } cases[] = {{40, 1, 25}, {40, 200, 5000}, {30, 1, 33}, {30, 2, 67}, {30, 3, 100}, {30, 30000, 1000000},
                 {60, 1, 17}, {29.97, 2997, 100000}};
    for (const auto& c : cases) {
        session->SetFrameRate(c.fps);
        session->BeginFrame(c.frame);
        EXPECT_EQ(session->ticks(), c.ticks) << c.fps << " fps, frame " << c.frame;
        // The Windows clock call must give the host's tick count, not real time.
        EXPECT_EQ(GetTickCount(), c.ticks);
    }
}

TEST_F(SessionFrames, TheDeviceHasTheStatesTheEnginesRendererLeaves) {
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } cases[] = {{D3DRS_CULLMODE, D3DCULL_NONE},      {D3DRS_LIGHTING, TRUE},
                 {D3DRS_ZENABLE, FALSE},              {D3DRS_ALPHABLENDENABLE, TRUE},
                 {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                 {D3DRS_BLENDOP, D3DBLENDOP_ADD},     {D3DRS_ALPHATESTENABLE, TRUE},
                 {D3DRS_ALPHAFUNC, D3DCMP_GREATER},   {D3DRS_ALPHAREF, 0}};
    for (const auto& c : cases) {
        // A value that no case expects, so a state the device does not fill in fails the
        // comparison.
        DWORD value = 0xDEAD;
        session->device()->GetRenderState(c.state, &value);
        EXPECT_EQ(value, c.value) << "state " << c.state;
    }
    EXPECT_EQ(session->device()->BackBufferWidth(), 64u);
    EXPECT_EQ(session->device()->BackBufferFormat(), D3DFMT_A8R8G8B8);
}

TEST_F(SessionFrames, ScriptCallsAreToldToTheObserverWithTheirResults) {
    session->Startup();
    session->Call("VELT_HasGameRoomChanged", {ScriptValue::Int(3)});
    session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(64), ScriptValue::Int(48)});
    EXPECT_EQ(log.lines, (std::vector<std::string>{"startup", "call VELT_HasGameRoomChanged = 1",
                                                   "call VELT_GRAPHICS_Initialise = 0"}));
    // A call whose arguments do not fit the declaration throws instead of returning a result; this
    // one leaves out both sizes.
    EXPECT_THROW(session->Call("VELT_GRAPHICS_Initialise"), std::invalid_argument);
}

// Every image a layer shows gets a device texture; one a scene stops
// showing gives it back, so a scene that shows a new image every frame holds
// the textures of one frame, not of the whole run.
TEST_F(SessionFrames, TexturesOfImagesNoLayerShowsAnyMoreAreGivenBack) {
    // The count may include textures that exist before the first frame, so the limits below are
    // relative to it.
    const int before = pgfx::sw::CountLiveObjects().textures;
    for (int frame = 0; frame < 50; ++frame) {
        pgfx::image::Image image;
        image.width = image.height = 4;
        // A new colour, and so a new image, in every frame: if nothing were given back, 50 frames
        // with two layers would leave 100 textures.
        image.argb.assign(16, 0xFF000000u | static_cast<std::uint32_t>(frame));
        session->SetObjects(Shared(image), "objects.png", 1, 1);
        session->SetGui(Shared(image), "gui.png", 2, 2);
        session->PlayFrame(frame);
        EXPECT_LE(pgfx::sw::CountLiveObjects().textures, before + 2) << "frame " << frame;
    }
    session->ClearObjects();
    session->ClearGui();
    // The count is checked after one more frame, so the release may wait until a frame is played
    // without the layers.
    session->PlayFrame(50);
    EXPECT_LE(pgfx::sw::CountLiveObjects().textures, before);
}

}  // namespace
