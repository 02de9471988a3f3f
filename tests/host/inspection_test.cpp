// The plug-in's inspection entry points, read through the loaded library as
// a host reads them: counts, quads per channel, handles, and why emitters
// went away.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "engine/plugin_inspector.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::host;
using pgfx::testing::ScratchFolder;

ScriptValue I(int v) { return ScriptValue::Int(v); }
ScriptValue F(float v) { return ScriptValue::Float(v); }

// Each test calls Start itself rather than relying on SetUp, because one of them needs a game
// folder without the built-in textures. Members are destroyed in reverse order, so the inspector
// goes before the session whose plug-in it was built on, and the session before the scratch
// folder.
class Inspection : public ::testing::Test {
protected:
    // `builtIns` false leaves the six built-in textures out of the game folder.
    void Start(bool builtIns = true) {
        if (builtIns) pgfx::testing::CopyBuiltInTextures(folder.path());
        previous = fs::current_path();
        // The working directory belongs to the whole process, so the old one is saved first. The
        // change comes before the session opens, so relative texture paths are looked up in the
        // scratch folder.
        fs::current_path(folder.path());
        SessionOptions options;
        options.pluginPath = PGFX_PLUGIN_PATH;
        std::string error;
        session = Session::Open(options, &error);
        ASSERT_TRUE(session) << error;
        ASSERT_TRUE(session->OpenDevice(64, 48, &error)) << error;
        inspector = std::make_unique<PluginInspector>(session->plugin());
        ASSERT_TRUE(inspector->available());
        session->Startup();
    }
    void TearDown() override {
        // An empty path means Start never got as far as saving the directory, and there is nothing
        // to restore.
        if (!previous.empty()) fs::current_path(previous);
    }
    PgfxInspection Read() {
        PgfxInspection report{};
        EXPECT_TRUE(inspector->Read(report));
        return report;
    }
    // Expects the lookup itself to succeed even for a number that names nothing; such a handle is
    // reported through Live and EverGiven, not through a failed call.
    PgfxHandleState Handle(PgfxHandleKind kind, int handle) {
        PgfxHandleState state{};
        EXPECT_TRUE(inspector->Handle(kind, handle, state));
        return state;
    }
    // The counter starts at -1 and is raised before use, so the first frame played is 0. It
    // carries on between calls: Frames(2) plays 0 and 1, and a following Frames(1) plays 2.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) session->PlayFrame(++frame);
    }
    // A started emitter of `life` seconds that emits 100 particles a second.
    int Emitter(float life) {
        int e = session->Call("VELT_PARTICLE_EMITTER_Create", {I(100)}).integer;
        session->Call("VELT_PARTICLE_EMITTER_SetLife", {I(e), F(life)});
        session->Call("VELT_PARTICLE_EMITTER_SetEmittionRate", {I(e), F(100.0f)});
        // At 100 particles a second living 0.05 s each, about 5 are alive at a time, far below the
        // 50 quads a channel takes in these tests.
        session->Call("VELT_PARTICLE_EMITTER_SetParticleLife", {I(e), F(0.05f)});
        session->Call("VELT_PARTICLE_EMITTER_SetPosition1", {I(e), F(10.0f), F(10.0f)});
        session->Call("VELT_PARTICLE_EMITTER_Start", {I(e)});
        return e;
    }

    ScratchFolder folder = pgfx::testing::ScratchFolderForTest();
    fs::path previous;
    std::unique_ptr<Session> session;
    std::unique_ptr<PluginInspector> inspector;
    int frame = -1;
};

TEST_F(Inspection, CountsWhatIsLiveAndWhetherTheDeviceIsThere) {
    Start();
    session->Call("VELT_GRAPHICS_Initialise", {I(64), I(48)});
    PgfxInspection before = Read();
    EXPECT_EQ(before.Version, static_cast<std::uint32_t>(PGFX_INSPECTION_VERSION));
    EXPECT_EQ(before.Started, 1);
    EXPECT_EQ(before.InitialiseCalled, 1);
    EXPECT_EQ(before.DeviceReady, 0);
    // Initialise has been called but no frame has run, so there is no device yet and creation
    // gives 0, the value that names no emitter.
    EXPECT_EQ(session->Call("VELT_PARTICLE_EMITTER_Create", {I(10)}).integer, 0);

    Frames(2);  // the device, then the built-in textures
    PgfxInspection ready = Read();
    EXPECT_EQ(ready.DeviceReady, 1);
    EXPECT_EQ(ready.PreloadDone, 1);
    EXPECT_EQ(ready.PreloadFailed, 0);
    EXPECT_EQ(ready.LiveTextures, 6u);
    EXPECT_EQ(ready.FramesEnded, 2u);

    Emitter(10.0f);
    Emitter(10.0f);
    session->Call("VELT_SPRITE_Create");
    session->Call("VELT_SPRITE_Create");
    session->Call("VELT_SPRITE_Create");
    // Particles are emitted and drawn as frames run, so one must pass before they can be counted.
    // The three sprites are never added to the draw list and put no quads in channel 0.
    Frames(1);
    PgfxInspection live = Read();
    EXPECT_EQ(live.LiveEmitters, 2u);
    EXPECT_GT(live.LiveParticles, 0u);
    EXPECT_EQ(live.LiveSprites, 3u);
    // Each emitter drew its particles in channel 0.
    EXPECT_EQ(live.QuadsDrawn[0], live.LiveParticles);
}

TEST_F(Inspection, QuadsDrawnAndDroppedPerChannelInTheLastFrame) {
    Start();
    session->Call("VELT_GRAPHICS_Initialise", {I(64), I(48)});
    Frames(2);
    int sprite = session->Call("VELT_SPRITE_Create").integer;
    session->Call("VELT_SPRITE_SetChannelID", {I(sprite), I(4)});
    // Three more than the channel holds: 53 adds leave 50 queued and 3 dropped.
    for (int i = 0; i < 53; ++i) session->Call("VELT_SPRITE_AddToDrawList", {I(sprite)});
    // Read before the frame ends: the queued and this-frame counts already show the adds, while
    // QuadsDropped still describes the frame that finished before.
    PgfxInspection during = Read();
    EXPECT_EQ(during.QuadsQueued[4], 50u);
    EXPECT_EQ(during.QuadsDroppedThisFrame[4], 3u);
    EXPECT_EQ(during.QuadsDropped[4], 0u) << "the last frame dropped nothing";
    // Ending the frame moves the 3 drops into QuadsDropped and sets the running count back to
    // zero.
    Frames(1);
    PgfxInspection after = Read();
    EXPECT_EQ(after.QuadsDrawn[4], 50u);
    EXPECT_EQ(after.QuadsDropped[4], 3u);
    EXPECT_EQ(after.QuadsDroppedThisFrame[4], 0u);
    // The counts are unsigned and small, so a sum of zero means that the channel neither drew nor
    // dropped anything.
    for (int c : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(after.QuadsDrawn[c] + after.QuadsDropped[c], 0u) << c;

    // A channel outside 0 to 8 drops every quad; the batch is drawn again.
    session->Call("VELT_SPRITE_SetChannelID", {I(sprite), I(12)});
    // This quad lands in no channel, yet as the first add of the frame it still clears the 50
    // quads left in channel 4.
    session->Call("VELT_SPRITE_AddToDrawList", {I(sprite)});
    Frames(1);
    after = Read();
    EXPECT_EQ(after.QuadsOutsideChannels, 1u);
    EXPECT_EQ(after.QuadsDrawn[4], 0u) << "the first add of the frame emptied the channels";
}

TEST_F(Inspection, HandlesSayWhatTheyNameNow) {
    Start();
    session->Call("VELT_GRAPHICS_Initialise", {I(64), I(48)});
    Frames(2);
    int texture = session->Call("VELT_TEXTURE_Load", {ScriptValue::String("DATA\\TEXTURES\\TGA\\Dust.tga")}).integer;
    int sprite = session->Call("VELT_SPRITE_Create").integer;
    session->Call("VELT_SPRITE_SetChannelID", {I(sprite), I(7)});
    int emitter = Emitter(10.0f);

    PgfxHandleState t = Handle(PGFX_HANDLE_TEXTURE, texture);
    EXPECT_EQ(t.Live, 1);
    EXPECT_GT(t.Width, 0u);
    // Other textures are live besides this one, so the number tried is well past them rather than
    // the next one up.
    EXPECT_EQ(Handle(PGFX_HANDLE_TEXTURE, texture + 100).Live, 0);
    EXPECT_EQ(Handle(PGFX_HANDLE_SPRITE, sprite).ChannelID, 7);
    EXPECT_EQ(Handle(PGFX_HANDLE_SPRITE, sprite + 1).Live, 0);
    EXPECT_EQ(Handle(PGFX_HANDLE_SPRITE, -559026163).Live, 0);
    PgfxHandleState e = Handle(PGFX_HANDLE_EMITTER, emitter);
    EXPECT_EQ(e.Live, 1);
    EXPECT_EQ(e.EverGiven, 1);
    // EverGiven tells a handle that was released from one never handed out. The next number up has
    // not been given yet, and 0 is what a failed creation returns.
    EXPECT_EQ(Handle(PGFX_HANDLE_EMITTER, emitter + 1).EverGiven, 0);
    EXPECT_EQ(Handle(PGFX_HANDLE_EMITTER, 0).EverGiven, 0);

    session->Call("VELT_SPRITE_Release", {I(sprite)});
    EXPECT_EQ(Handle(PGFX_HANDLE_SPRITE, sprite).Live, 0);
    PgfxHandleState unknown{};
    EXPECT_FALSE(inspector->Handle(static_cast<PgfxHandleKind>(9), 1, unknown));
    PgfxInspection small{};
    using Inspect = int (*)(PgfxInspection*, std::uint32_t);
    // Calls the exported function directly, because the inspector takes a reference and so cannot
    // be handed a null report or a wrong size.
    auto inspect = reinterpret_cast<Inspect>(session->plugin().Symbol("PGFX_Inspect"));
    // A size even one byte short of the struct is refused with 0.
    EXPECT_EQ(inspect(&small, sizeof small - 1), 0);
    EXPECT_EQ(inspect(nullptr, sizeof small), 0);
}

TEST_F(Inspection, TheReleaseLogSaysWhyAndWhenEachEmitterWent) {
    Start();
    session->Call("VELT_GRAPHICS_Initialise", {I(64), I(48)});
    Frames(2);  // frames 0 and 1
    int byScript = Emitter(10.0f);
    // Never started and given no life, so it is released with Running 0 and a life of exactly 0.
    int spent = session->Call("VELT_PARTICLE_EMITTER_Create", {I(10)}).integer;  // life 0
    // A life of 0.01 s is used up within its first frame, which takes the remaining life below
    // zero.
    int short_lived = Emitter(0.01f);
    session->Call("VELT_PARTICLE_EMITTER_Release", {I(byScript)});
    Frames(6);
    int all = Emitter(10.0f);
    // No frame is played after this: the release must be in the log as soon as the call returns.
    session->Call("VELT_PARTICLE_EMITTER_ReleaseAll");

    const struct {
        int handle;
        std::int32_t reason;
    } expected[] = {{byScript, PGFX_RELEASED_BY_SCRIPT},
                    {spent, PGFX_RELEASED_LIFE_RAN_OUT},
                    {short_lived, PGFX_RELEASED_LIFE_RAN_OUT},
                    {all, PGFX_RELEASED_BY_RELEASE_ALL}};
    for (const auto& c : expected) {
        PgfxHandleState state = Handle(PGFX_HANDLE_EMITTER, c.handle);
        EXPECT_EQ(state.Live, 0) << c.handle;
        EXPECT_EQ(state.EverGiven, 1) << c.handle;
        ASSERT_EQ(state.Released, 1) << c.handle;
        EXPECT_EQ(state.Release.Handle, static_cast<std::uint32_t>(c.handle));
        EXPECT_EQ(state.Release.Reason, c.reason) << c.handle;
    }
    // The newer one goes at frame 2's pre-screen draw, after two frames had
    // ended; the walk then passes over the older one, which goes a frame later.
    PgfxHandleState shortState = Handle(PGFX_HANDLE_EMITTER, short_lived);
    EXPECT_EQ(shortState.Release.Tick, session->TicksForFrame(2));
    // Frame counts the frames that had ended, here 0 and 1, which gives 2.
    EXPECT_EQ(shortState.Release.Frame, 2u);
    EXPECT_EQ(shortState.Release.Running, 1u);
    EXPECT_LT(shortState.Release.EmitterLife, 0.0f);
    PgfxHandleState spentState = Handle(PGFX_HANDLE_EMITTER, spent);
    EXPECT_EQ(spentState.Release.Tick, session->TicksForFrame(3));
    EXPECT_EQ(spentState.Release.Running, 0u);
    EXPECT_EQ(spentState.Release.EmitterLife, 0.0f);

    PgfxInspection report = Read();
    ASSERT_EQ(report.ReleaseTotal, 4u);
    EXPECT_EQ(report.ReleaseLog[0].Handle, static_cast<std::uint32_t>(byScript));
    // The log is in order of release, not of creation: this emitter was created after the spent
    // one but went a frame earlier.
    EXPECT_EQ(report.ReleaseLog[1].Handle, static_cast<std::uint32_t>(short_lived));
    EXPECT_EQ(report.ReleaseLog[3].Handle, static_cast<std::uint32_t>(all));
}

TEST_F(Inspection, AMissingBuiltInTextureReleasesEveryEmitterAndTheLogSaysSo) {
    Start(/*builtIns=*/false);
    session->Call("VELT_GRAPHICS_Initialise", {I(64), I(48)});
    Frames(1);  // the device
    // Frame 0 has brought up the device but the preload has not run, so creation works here and
    // gives the failing preload an emitter to release.
    int emitter = Emitter(10.0f);
    Frames(1);  // the preload fails, and the emitters go
    PgfxInspection report = Read();
    EXPECT_EQ(report.PreloadFailed, 1);
    EXPECT_EQ(report.LiveEmitters, 0u);
    PgfxHandleState state = Handle(PGFX_HANDLE_EMITTER, emitter);
    ASSERT_EQ(state.Released, 1);
    EXPECT_EQ(state.Release.Reason, PGFX_RELEASED_MISSING_TEXTURE);
    // Frame 0 was played before the emitter was made, so the failing preload falls in frame 1.
    EXPECT_EQ(state.Release.Tick, session->TicksForFrame(1));
}

}  // namespace
