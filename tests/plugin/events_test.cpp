#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tga_writer.h"
#include "d3d9/software_device.h"
#include "fades/fades.h"
#include "particles/emitters.h"
#include "plugin/ags_interface.h"
#include "plugin/exports.h"
#include "plugin/fake_host.h"
#include "plugin/frame_state.h"
#include "plugin/script_functions.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/float_bits.h"
#include "textures/texture_cache.h"

namespace {

namespace fs = std::filesystem;
using pgfx::gClock;
using pgfx::gDrawListBegun;
using pgfx::gPlugin;
using namespace pgfx::script;

constexpr int kPreScreen = ags::AGSE_PRESCREENDRAW;
constexpr int kPreGui = ags::AGSE_PREGUIDRAW;
constexpr int kPostScreen = ags::AGSE_POSTSCREENDRAW;
constexpr int kEnterRoom = ags::AGSE_ENTERROOM;

// A 2x2 texture file.
void WriteTga(const fs::path& path) {
    ASSERT_TRUE(pgfx::testing::WriteTga(path, 2, 2, std::vector<std::uint32_t>(4, 0xFFC08040u))) << path;
}

const char* const kPreloadNames[] = {"WarehouseHoleOverlay.tga", "Smoke.tga", "RainParticle.tga",
                                     "gradient.tga", "gradient2.tga", "Dust.tga"};

// The plug-in started in a fake engine, with a software device ready to be
// handed over and the current directory set to a scratch game folder.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pgfx::testing::ResetFrameState();
        pgfx::win32::SetTickCount(1000);
        device = pgfx::sw::SoftwareDevice::Create(640, 480);
        ASSERT_NE(device, nullptr);
        device->SetCallLogging(true);
        AGS_EngineStartup(engine.Interface());

        previousDirectory = fs::current_path();
        // The process id keeps test processes that run side by side out of each other's folder; a
        // leftover of the same name is cleared first.
        gameDirectory = fs::temp_directory_path() / ("pgfx_events_" + std::to_string(::getpid()));
        fs::remove_all(gameDirectory);
        fs::create_directories(gameDirectory / "DATA" / "TEXTURES" / "TGA");
        // The textures are named by relative paths, so the current directory decides which files
        // are found.
        fs::current_path(gameDirectory);
    }

    void TearDown() override {
        pgfx::ShutdownEmitters();
        pgfx::ResetRenderer();
        pgfx::ResetTextureCache();
        pgfx::ResetFades();
        pgfx::ResetSpriteTable();
        pgfx::testing::ResetFrameState();
        if (device) device->Release();
        if (other) other->Release();
        fs::current_path(previousDirectory);
        fs::remove_all(gameDirectory);
    }

    // The six built-in texture files, but for the one named `missing`.
    void WritePreloadFiles(const char* missing = nullptr) {
        for (const char* name : kPreloadNames)
            if (!missing || std::string(name) != missing) WriteTga(gameDirectory / "DATA" / "TEXTURES" / "TGA" / name);
    }

    std::intptr_t DeviceData() const {
        // The cast to the interface comes first, so that the integer carries the IDirect3DDevice9
        // address and not that of the derived object, which may differ.
        return reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(device));
    }

    // Every event returns 0 and leaves DrawingBusy lowered.
    void Event(int event, std::intptr_t data = 0) {
        EXPECT_EQ(AGS_EngineOnEvent(event, data), 0) << "event " << event;
        EXPECT_EQ(pgfx::gHandshake.DrawingBusy, 0) << "event " << event;
    }

    // The rest of a game frame after its pre-screen draws.
    void EndFrame() {
        Event(kPreGui, DeviceData());
        Event(kPostScreen, DeviceData());
    }

    // The frame that hands the device over.
    void Capture() {
        VELT_GRAPHICS_Initialise(320, 200);
        Event(kPreScreen, DeviceData());
        ASSERT_EQ(gPlugin.DeviceInitialised, 1);
        EndFrame();
    }

    // Capture, then the pre-screen-draw event that runs the preload.
    void StartRunning() {
        WritePreloadFiles();
        Capture();
        Event(kPreScreen, DeviceData());
        ASSERT_EQ(gPlugin.PreloadFailed, 0);
    }

    // Counts the logged calls that start with the prefix; rfind from position 0 can match only at
    // the very beginning, so text further along a line does not count.
    int LogCount(const std::string& prefix) const {
        int count = 0;
        for (const std::string& line : device->CallLog())
            if (line.rfind(prefix, 0) == 0) ++count;
        return count;
    }
    int Draws() const { return LogCount("DrawIndexedPrimitive"); }

    // A sprite in the draw list of the given channel.
    void AddSprite(int channel) {
        const std::int32_t sprite = VELT_SPRITE_Create();
        // Script floats travel as 32-bit integers, so 16.0 is passed as its bit pattern,
        // 0x41800000.
        VELT_SPRITE_SetWidth(sprite, pgfx::BitsFromFloat(16.0f));
        VELT_SPRITE_SetHeight(sprite, pgfx::BitsFromFloat(16.0f));
        VELT_SPRITE_SetChannelID(sprite, channel);
        VELT_SPRITE_AddToDrawList(sprite);
    }

    pgfx::testing::FakeEngine engine;
    pgfx::sw::SoftwareDevice* device = nullptr;
    pgfx::sw::SoftwareDevice* other = nullptr;  // a second device, for hosts that replace theirs
    fs::path previousDirectory;
    fs::path gameDirectory;
};

TEST_F(EventsTest, EveryEventIsIgnoredUntilInitialise) {
    pgfx::gHandshake.ScriptBusy = 1;  // a wait would spend the budget
    for (int event : {kPreScreen, kPreGui, kPostScreen, kEnterRoom, 2}) {
        EXPECT_EQ(AGS_EngineOnEvent(event, DeviceData()), 0);
    }
    EXPECT_EQ(pgfx::gHandshake.DrawingWaitBudget, 0u) << "no wait is made";
    EXPECT_EQ(gPlugin.Device, nullptr);
    EXPECT_TRUE(device->CallLog().empty());

    pgfx::gHandshake.ScriptBusy = 0;
    Capture();
}

TEST_F(EventsTest, TheFirstNonNullDeviceIsCapturedAndThatEventDrawsNothing) {
    VELT_GRAPHICS_Initialise(320, 200);
    VELT_GRAPHICS_SetAnisotropicFilter(0);
    gDrawListBegun = 1;
    for (int event : {kEnterRoom, kPreGui, kPostScreen}) Event(event, DeviceData());
    Event(kPreScreen, 0);
    EXPECT_EQ(gPlugin.Device, nullptr);
    EXPECT_EQ(gDrawListBegun, 1) << "nothing happens before the capture";
    EXPECT_EQ(gClock.HasTicked, 0);

    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gPlugin.Device, device);
    EXPECT_EQ(gPlugin.DeviceInitialised, 1);
    EXPECT_EQ(pgfx::gDisplay.ScaleX, 2.0f);
    EXPECT_EQ(pgfx::gDisplay.LetterboxOffset, 40.0f);
    EXPECT_EQ(pgfx::gAnisotropicFilterFlag, 1) << "a choice made before the device is overridden";
    EXPECT_EQ(gPlugin.PreloadDone, 0);
    EXPECT_EQ(gClock.HasTicked, 0) << "no frame is advanced";
    EXPECT_EQ(Draws(), 0);

}

TEST_F(EventsTest, ThePreloadRunsOnceAtTheNextPreScreenDraw) {
    WritePreloadFiles();
    Capture();
    EXPECT_EQ(pgfx::LoadedTextureCount(), 0u);

    pgfx::win32::SetTickCount(1100);
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gPlugin.PreloadDone, 1);
    EXPECT_EQ(gPlugin.PreloadFailed, 0);
    EXPECT_EQ(pgfx::LoadedTextureCount(), 6u);
    EXPECT_EQ(gClock.HasTicked, 1) << "the frame advances after a good preload";
    EXPECT_EQ(gClock.LastTick, 1100u);

    const int created = LogCount("CreateTexture");
    EndFrame();
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(LogCount("CreateTexture"), created) << "never loaded again";
    // The cache shares by name: a script load of a preloaded file takes no new texture.
    EXPECT_NE(VELT_TEXTURE_Load("DATA\\TEXTURES\\TGA\\Smoke.tga"), 0);
    EXPECT_EQ(pgfx::LoadedTextureCount(), 6u);
}

TEST_F(EventsTest, AMissingPreloadFileLeavesOnlyTheEmitterReleaseAtPreScreenDraw) {
    WritePreloadFiles("Smoke.tga");
    Capture();
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gPlugin.PreloadDone, 1);
    EXPECT_EQ(gPlugin.PreloadFailed, 1);
    EXPECT_EQ(pgfx::LoadedTextureCount(), 5u) << "the other files still load and stay";
    EXPECT_EQ(gClock.HasTicked, 0) << "no frame advance at that event";

    EndFrame();
    const std::int32_t emitter = VELT_PARTICLE_EMITTER_Create(10);
    ASSERT_NE(pgfx::FindEmitter(emitter), nullptr);
    AddSprite(1);
    pgfx::win32::SetTickCount(1200);
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(pgfx::FindEmitter(emitter), nullptr);
    EXPECT_EQ(gClock.HasTicked, 0);
    EXPECT_EQ(Draws(), 0) << "channels 0 to 2 are not drawn";

    // The other events go on as usual.
    Event(kEnterRoom);
    EXPECT_EQ(gClock.HasTicked, 1);
    EXPECT_EQ(gClock.LastTick, 1200u);
    AddSprite(4);
    Event(kPreGui);
    EXPECT_GT(Draws(), 0);
    Event(kPostScreen);
    EXPECT_EQ(gDrawListBegun, 0);
}

TEST_F(EventsTest, EachEventDrawsItsOwnThreeChannels) {
    StartRunning();
    // Channel 4 belongs to pre-GUI-draw and channel 7 to post-screen-draw; with nothing in the
    // pre-screen-draw channels, the expected counts are 0, 1 and 1.
    AddSprite(4);
    AddSprite(7);
    EXPECT_EQ(gDrawListBegun, 1);

    struct Step {
        int event;
        int draws;
    };
    for (const Step step : {Step{kPreScreen, 0}, Step{kPreGui, 1}, Step{kPostScreen, 1}}) {
        device->ClearCallLog();
        Event(step.event, DeviceData());
        EXPECT_EQ(Draws(), step.draws) << "event " << step.event;
    }
    EXPECT_EQ(gDrawListBegun, 0) << "post-screen-draw closes the draw list";

    // Drawing does not empty a batch: the next frame draws the quads again.
    device->ClearCallLog();
    // No sprite is added in between, and none needs to be: a batch is emptied by the first
    // AddToDrawList of a new frame, not by the draw.
    Event(kPreGui);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(EventsTest, WithDrawingOffTheFrameStillAdvancesAndTheFilterModeIsApplied) {
    StartRunning();
    EndFrame();
    AddSprite(0);
    VELT_GRAPHICS_Enable(0);
    VELT_GRAPHICS_SetAnisotropicFilter(0);
    device->ClearCallLog();

    pgfx::win32::SetTickCount(1250);
    for (int event : {kPreScreen, kPreGui, kPostScreen}) Event(event, DeviceData());
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(gClock.LastTick, 1250u);
    EXPECT_EQ(pgfx::gRenderer.FilterMode, 0);
    EXPECT_GT(LogCount("SetSamplerState"), 0);

    VELT_GRAPHICS_Enable(1);
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(Draws(), 1);
}

// From 3.5 the engine raises a pre-screen draw for every room viewport: the
// frame steps at the first only, and every one of them draws channels 0 to 2.
TEST_F(EventsTest, PreScreenDrawsOfOneFrameStepOnceAndEachDrawsTheRoomChannels) {
    StartRunning();
    EndFrame();
    AddSprite(1);
    device->ClearCallLog();
    pgfx::win32::SetTickCount(2000);
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gClock.LastTick, 2000u);
    pgfx::win32::SetTickCount(2030);  // a later viewport of the same frame, in a later millisecond
    Event(kPreScreen, DeviceData());
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gClock.LastTick, 2000u) << "one step per game frame";
    EXPECT_EQ(Draws(), 3) << "each viewport draws the room's channels";
    EXPECT_EQ(pgfx::gFrameEvents.RoomViewports, 3u);
    EndFrame();

    // The next frame steps by the time since the last step, even within the
    // same millisecond.
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gClock.LastTick, 2030u);
    EXPECT_EQ(gClock.FrameSeconds, 0.03f);
    EXPECT_EQ(pgfx::gFrameEvents.RoomViewports, 1u);
    EndFrame();
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gClock.FrameSeconds, 0.0f) << "a frame in the same millisecond is still a frame";
}

// Each viewport's room channels are drawn where the engine's matrices of
// that batch put them: here a plain camera, then one whose picture sits 100
// pixels to the right.
TEST_F(EventsTest, EachViewportDrawsTheRoomChannelsWhereItsBatchPutsThem) {
    const D3DVIEWPORT9 native{0, 0, 320, 200, 0, 1};  // the picture: 320x200, 1:1
    device->SetViewport(&native);
    StartRunning();
    EndFrame();
    const std::int32_t sprite = VELT_SPRITE_Create();
    for (auto set : {&VELT_SPRITE_SetWidth, &VELT_SPRITE_SetHeight}) set(sprite, pgfx::BitsFromFloat(8.0f));
    VELT_SPRITE_SetPosition(sprite, pgfx::BitsFromFloat(10.0f), pgfx::BitsFromFloat(10.0f));
    VELT_SPRITE_SetColour_1(sprite, 255, 255, 255, 255);
    VELT_SPRITE_SetChannelID(sprite, 1);
    VELT_SPRITE_AddToDrawList(sprite);

    float* world = engine.stage;
    float* projection = engine.stage + 32;
    for (int i = 0; i < 4; ++i) world[i * 5] = engine.stage[16 + i * 5] = 1.0f;  // identity world and view
    projection[0] = 2.0f / 320, projection[5] = 2.0f / 200, projection[15] = 1.0f;
    engine.fillsStage = true;
    const std::size_t askedBefore = engine.CallsTo(pgfx::testing::kGetRenderStageDescSlot).size();
    device->FillBackBuffer(0xFF000000u);
    Event(kPreScreen, DeviceData());
    world[12] = 100.0f;  // the second viewport's batch: its picture 100 native pixels right
    Event(kPreScreen, DeviceData());
    EXPECT_NE(device->Pixel(12, 12) & 0xFFFFFF, 0u);
    EXPECT_NE(device->Pixel(112, 12) & 0xFFFFFF, 0u);
    EXPECT_EQ(device->Pixel(60, 12) & 0xFFFFFF, 0u);
    const auto asked = engine.CallsTo(pgfx::testing::kGetRenderStageDescSlot);
    ASSERT_EQ(asked.size(), askedBefore + 2);
    EXPECT_EQ(asked.back().value, 25) << "the description's Version is set before the call";
}

// Engines before interface 25 have no GetRenderStageDesc: its slot is some
// other method there, or past the end of the table.
TEST_F(EventsTest, OlderEnginesAreNotAskedForTheirBatchMatrices) {
    engine.version = 24;
    StartRunning();
    EndFrame();
    Event(kPreScreen, DeviceData());
    EXPECT_TRUE(engine.CallsTo(pgfx::testing::kGetRenderStageDescSlot).empty());
}

// Each of the three other events ends a frame's room passes, also when the
// handshake drops it.
TEST_F(EventsTest, AnyOtherEventEndsTheRoomPassesEvenWhenDropped) {
    StartRunning();
    for (int event : {kPreGui, kPostScreen, kEnterRoom}) {
        pgfx::gHandshake.ScriptBusy = 1;
        Event(event, DeviceData());
        pgfx::gHandshake.ScriptBusy = 0;
        const std::uint32_t before = gClock.LastTick;
        pgfx::win32::SetTickCount(before + 25);
        Event(kPreScreen, DeviceData());
        EXPECT_EQ(gClock.LastTick, before + 25) << "event " << event;
    }
}

// The frame the device arrives in draws nothing in any of its viewports.
TEST_F(EventsTest, TheCapturingFrameDrawsInNoViewport) {
    WritePreloadFiles();
    VELT_GRAPHICS_Initialise(320, 200);
    Event(kPreScreen, DeviceData());
    device->ClearCallLog();
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gPlugin.PreloadDone, 0);
    EXPECT_EQ(gClock.HasTicked, 0);
    EXPECT_EQ(Draws(), 0);
}

// A host that replaces its device hands the new one over with a drawing
// event: everything the plug-in made on the old one is given back and made
// again on the new one, the handles scripts hold stay good, and nothing is
// called through the old device (the host may have let it go already).
TEST_F(EventsTest, ANewDeviceTakesEverythingOverAndTheOldOneIsNotCalled) {
    StartRunning();
    EndFrame();
    WriteTga(gameDirectory / "extra.tga");
    const std::int32_t texture = VELT_TEXTURE_Load("extra.tga");
    const std::int32_t emitter = VELT_PARTICLE_EMITTER_Create(10);
    ASSERT_NE(texture, 0);
    ASSERT_NE(emitter, 0);
    VELT_PARTICLE_EMITTER_SetLife(emitter, pgfx::BitsFromFloat(5.0f));
    const std::int32_t sprite = VELT_SPRITE_Create();
    for (auto set : {&VELT_SPRITE_SetWidth, &VELT_SPRITE_SetHeight}) set(sprite, pgfx::BitsFromFloat(8.0f));
    VELT_SPRITE_SetPosition(sprite, pgfx::BitsFromFloat(0.0f), pgfx::BitsFromFloat(0.0f));  // 40 lines down
    VELT_SPRITE_SetColour_1(sprite, 255, 255, 255, 255);
    VELT_SPRITE_SetChannelID(sprite, 4);
    VELT_SPRITE_AddToDrawList(sprite);
    device->FillBackBuffer(0xFF000000u);
    Event(kPreScreen, DeviceData());
    EndFrame();
    ASSERT_NE(device->Pixel(2, 42) & 0xFFFFFF, 0u) << "drawn on the first device";

    other = pgfx::sw::SoftwareDevice::Create(800, 600);
    other->FillBackBuffer(0xFF000000u);
    const auto otherData = reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(other));
    device->ClearCallLog();
    for (int event : {kPreScreen, kPreGui, kPostScreen}) Event(event, otherData);

    for (const std::string& line : device->CallLog()) {
        EXPECT_EQ(line.front(), '@') << "a call through the old device: " << line;
        EXPECT_NE(line.find(".Release"), std::string::npos) << "only what was made on it is given back: " << line;
    }
    EXPECT_GT(device->CallLog().size(), 0u);
    EXPECT_EQ(gPlugin.Device, other);
    IDirect3DTexture9* remade = pgfx::DeviceTextureOf(texture);
    ASSERT_NE(remade, nullptr) << "the texture handle still names a texture, loaded again";
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(remade->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, static_cast<IDirect3DDevice9*>(other));
    owner->Release();
    EXPECT_NE(pgfx::FindEmitter(emitter), nullptr);
    EXPECT_EQ(pgfx::gDisplay.ScaleX, 2.5f) << "the picture measured on the new device";
    EXPECT_NE(other->Pixel(2, 2) & 0xFFFFFF, 0u) << "last frame's sprite drawn on the new device";
}

TEST_F(EventsTest, EnterRoomAdvancesTheFrameOnceTheDeviceIsUp) {
    Capture();
    // No texture files were written and no preload has run: the device alone is enough for this
    // event to advance the clock.
    pgfx::win32::SetTickCount(1300);
    Event(kEnterRoom);
    EXPECT_EQ(gClock.HasTicked, 1);
    pgfx::win32::SetTickCount(1340);
    Event(kEnterRoom);
    // 1340 - 1300 is 40 ms, so 0.04 seconds; the first event only gave the difference its starting
    // point.
    EXPECT_EQ(gClock.FrameSeconds, 0.04f);
}

TEST_F(EventsTest, TexturesReleasedByScriptsAreLetGoAtTheNextPreScreenDraw) {
    StartRunning();
    WriteTga(gameDirectory / "extra.tga");
    const std::int32_t texture = VELT_TEXTURE_Load("extra.tga");
    ASSERT_NE(texture, 0);
    VELT_TEXTURE_Release(texture);
    ASSERT_EQ(pgfx::PendingTextureCount(), 1u);
    EndFrame();
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(pgfx::PendingTextureCount(), 0u);
}

// The layered fade gives its texture's reference back when it is over, so
// the texture goes once the game has released its own; a fade-in on its own
// later takes the same texture again, and gives it back in its turn.
TEST_F(EventsTest, ALayeredFadeGivesItsTextureBackWhenItIsOver) {
    StartRunning();
    WriteTga(gameDirectory / "fade.tga");
    const int texturesBefore = pgfx::sw::CountLiveObjects().textures;
    const std::int32_t own = VELT_TEXTURE_Load("fade.tga");
    ASSERT_NE(own, 0);
    VELT_GRAPHICS_FullScreenFadeOut_2(2, 0, 255, 255, 255, 3, 0, 0, "fade.tga");
    VELT_TEXTURE_Release(own);
    auto frame = [&] {
        Event(kPreScreen, DeviceData());
        Event(kPreGui);
        Event(kPostScreen);
    };
    // 2 ramp frames, 15 held and 2 of the fade-in: the texture is drawn throughout.
    for (int i = 0; i < 19; ++i) {
        frame();
        EXPECT_EQ(pgfx::TextureReferenceCount(own), 1u) << "frame " << i;
    }
    ASSERT_EQ(pgfx::gLayeredFade.Active, 0);
    frame();  // gives the reference back; the device texture goes a frame later
    EXPECT_EQ(pgfx::TextureReferenceCount(own), 0u);
    frame();
    EXPECT_EQ(pgfx::sw::CountLiveObjects().textures, texturesBefore);

    VELT_GRAPHICS_FullScreenFadeIn_2(3);
    const std::int32_t again = pgfx::gLayeredFade.FadeTexture;
    ASSERT_NE(again, 0);
    EXPECT_EQ(VELT_TEXTURE_GetWidth(again), 2);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(pgfx::TextureReferenceCount(again), 0u);
    EXPECT_EQ(pgfx::sw::CountLiveObjects().textures, texturesBefore);
}

TEST_F(EventsTest, GuardedScriptCallsGiveUpWhileAnEventIsDrawing) {
    StartRunning();
    WriteTga(gameDirectory / "extra.tga");
    WriteTga(gameDirectory / "other.tga");
    const std::int32_t texture = VELT_TEXTURE_Load("extra.tga");
    const std::int32_t emitter = VELT_PARTICLE_EMITTER_Create(10);
    ASSERT_NE(texture, 0);
    ASSERT_NE(emitter, 0);
    const std::int32_t sprite = VELT_SPRITE_Create();
    VELT_SPRITE_SetChannelID(sprite, 4);
    VELT_SPRITE_AddToDrawList(sprite);
    Event(kPostScreen);  // a new frame: the next AddToDrawList would empty the batches
    const std::uint32_t loaded = pgfx::LoadedTextureCount();

    pgfx::gHandshake.DrawingBusy = 1;
    EXPECT_EQ(VELT_TEXTURE_Load("other.tga"), 0);
    VELT_TEXTURE_Release(texture);
    EXPECT_EQ(VELT_PARTICLE_EMITTER_Create(10), 0);
    EXPECT_EQ(VELT_PARTICLE_EMITTER_Clone(emitter), 0);
    VELT_PARTICLE_EMITTER_Release(emitter);
    VELT_PARTICLE_EMITTER_ReleaseAll();
    VELT_SPRITE_AddToDrawList(sprite);
    VELT_GRAPHICS_FullScreenFadeOut_2(10, 0, 255, 255, 255, 3, 0, 0, "other.tga");

    EXPECT_EQ(pgfx::LoadedTextureCount(), loaded);
    EXPECT_EQ(pgfx::gLayeredFade.Active, 0) << "the layered fade-out started";
    EXPECT_EQ(pgfx::gLayeredFade.NumLayers, 2) << "the layered fade-out changed its record";
    EXPECT_NE(pgfx::DeviceTextureOf(texture), nullptr);
    EXPECT_NE(pgfx::FindEmitter(emitter), nullptr);
    EXPECT_EQ(pgfx::gRenderer.Channels[4].QuadCount, 1u) << "no batch emptied";
    EXPECT_EQ(gDrawListBegun, 0);
    EXPECT_EQ(pgfx::gHandshake.ScriptBusy, 0);
    EXPECT_EQ(pgfx::gHandshake.DrawingBusy, 1);

    pgfx::gHandshake.DrawingBusy = 0;
    EXPECT_NE(VELT_TEXTURE_Load("other.tga"), 0);
}

TEST_F(EventsTest, AfterShutdownEventsDoNoWork) {
    StartRunning();
    AddSprite(4);
    AGS_EngineShutdown();
    device->ClearCallLog();
    const std::uint32_t lastTick = gClock.LastTick;
    pgfx::win32::SetTickCount(5000);
    for (int event : {kPreScreen, kPreGui, kPostScreen, kEnterRoom}) Event(event, DeviceData());
    EXPECT_TRUE(device->CallLog().empty());
    EXPECT_EQ(gClock.LastTick, lastTick);
    // Still raised from AddSprite, because the post-screen-draw event no longer closes the list.
    EXPECT_EQ(gDrawListBegun, 1);
}

TEST_F(EventsTest, AnEventMeetingABusyScriptIsDroppedWhole) {
    VELT_GRAPHICS_Initialise(320, 200);
    pgfx::gHandshake.ScriptBusy = 1;
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gPlugin.Device, nullptr);
    EXPECT_EQ(pgfx::gHandshake.DrawingWaitBudget, 0u) << "the whole budget was spent";
    // The flag belongs to the script, so the event that gave up must not lower it.
    EXPECT_EQ(pgfx::gHandshake.ScriptBusy, 1);

    pgfx::gHandshake.ScriptBusy = 0;
    Event(kPreScreen, DeviceData());
    EXPECT_EQ(gPlugin.Device, device);
}

TEST_F(EventsTest, UnknownEventNumbersAreIgnored) {
    StartRunning();
    gDrawListBegun = 1;
    device->ClearCallLog();
    // Leaves out 4, 8, 64 and 256, the numbers that start-up hooks. -1 has every bit set, so code
    // that tested single bits instead of the whole number would show up here.
    for (int event : {0, 1, 2, 16, 32, 128, 512, -1}) Event(event, DeviceData());
    EXPECT_TRUE(device->CallLog().empty());
    EXPECT_EQ(gDrawListBegun, 1);
}

}  // namespace
