// Loading the built plug-in as the engine does and starting it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "d3d9/software_device.h"
#include "plugin/script_table.h"
#include "sprites/sprite_table.h"
#include "support/inspection_record.h"
#include "engine/plugin_library.h"
#include "session/session.h"
#include "win32/win32_types.h"

namespace {

using pgfx::host::Session;
using pgfx::host::SessionOptions;
using pgfx::host::ScriptValue;

// Replaces whatever pluginPath the caller put in options, so a test passes just the settings it
// wants to vary. A failed open is a non-fatal failure that logs the session's error text and
// returns null, which is why the callers assert the pointer before using it.
std::unique_ptr<Session> OpenPlugin(SessionOptions options = {}) {
    options.pluginPath = PGFX_PLUGIN_PATH;
    std::string error;
    auto session = Session::Open(options, &error);
    EXPECT_TRUE(session) << error;
    return session;
}

TEST(PluginLoad, StartupRegistersEveryFunctionRequestsFourEventsAndLooksUpTheViewport) {
    auto session = OpenPlugin();
    ASSERT_TRUE(session);
    session->Startup();
    const auto& registrations = session->engine().registrations();
    // Fatal on a mismatch, because the loop below uses the same index into kScriptFunctions.
    // Position counts as well as presence: registration i must carry the name of table entry i, so
    // reordering one side alone fails here.
    ASSERT_EQ(registrations.size(), 78u);
    for (size_t i = 0; i < registrations.size(); ++i) {
        EXPECT_EQ(registrations[i].name, pgfx::kScriptFunctions[i].name) << "registration " << i + 1;
        EXPECT_NE(registrations[i].address, nullptr) << registrations[i].name;
        EXPECT_NE(session->Declaration(registrations[i].name), nullptr) << registrations[i].name;
    }
    // Comparing whole vectors checks the order of the requests too; the same four values asked for
    // in another order would fail.
    EXPECT_EQ(session->engine().eventRequests(), (std::vector<std::int32_t>{256, 8, 64, 4}));
    EXPECT_EQ(session->engine().lookups(), (std::vector<std::string>{"GetViewportX", "GetViewportY"}));
    EXPECT_TRUE(session->engine().abortMessages().empty());
}

TEST(PluginLoad, EveryLoadHasFreshPluginStateAndReadsTheHostsClock) {
    // Both sessions are open at the same time, so state shared between the two loads would show up
    // in the room checks below.
    auto first = OpenPlugin();
    auto second = OpenPlugin();
    ASSERT_TRUE(first && second);
    first->Startup();
    second->Startup();
    // The room memory starts at 99999 in each copy.
    EXPECT_EQ(first->Call("VELT_HasGameRoomChanged", {ScriptValue::Int(5)}).integer, 1);
    // The call before stored room 5 in the first copy, so the same room now reports no change. The
    // second session still answers 1 for room 5, which it could not do if both used one memory.
    EXPECT_EQ(first->Call("VELT_HasGameRoomChanged", {ScriptValue::Int(5)}).integer, 0);
    EXPECT_EQ(second->Call("VELT_HasGameRoomChanged", {ScriptValue::Int(5)}).integer, 1);
    // The library holds its own clock (engines offer none) but runs on the
    // host's: an emitter released in frame 3 at 40 fps goes at tick 75.
    EXPECT_EQ(first->plugin().Symbol("GetTickCount"), nullptr);
    std::string error;
    ASSERT_TRUE(first->OpenDevice(64, 48, &error)) << error;
    first->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(64), ScriptValue::Int(48)});
    first->PlayFrame(0);
    const int emitter = first->Call("VELT_PARTICLE_EMITTER_Create", {ScriptValue::Int(10)}).integer;
    ASSERT_NE(emitter, 0);
    // Moves the host's clock on to frame 3 before the release, without drawing. At 40 fps a frame
    // lasts 25 ms, so the release must be logged at 3 x 25 = 75.
    first->BeginFrame(3);
    first->Call("VELT_PARTICLE_EMITTER_Release", {ScriptValue::Int(emitter)});
    // The symbol comes back untyped, so this cast is what states the signature; it has to stay in
    // step with the plug-in's own declaration of PGFX_Inspect. The caller owns the record and
    // passes its size along.
    auto inspect = reinterpret_cast<int (*)(PgfxInspection*, std::uint32_t)>(first->plugin().Symbol("PGFX_Inspect"));
    ASSERT_NE(inspect, nullptr);
    auto report = std::make_unique<PgfxInspection>();
    ASSERT_NE(inspect(report.get(), sizeof(PgfxInspection)), 0);
    // Guards the subtraction below: with a total of 0 there is no newest entry to look at.
    ASSERT_GE(report->ReleaseTotal, 1u);
    // The log is read as a ring, with the newest entry at (total - 1) modulo its length. A total
    // of 1 reads slot 0, and a total one above the length reads slot 0 again.
    EXPECT_EQ(report->ReleaseLog[(report->ReleaseTotal - 1) % PGFX_INSPECTION_RELEASE_LOG].Tick, first->TicksForFrame(3));
}

// Copies of the plug-in that this process has mapped (each is a deleted
// temporary file once loaded).
int MappedPluginCopies() {
    std::ifstream maps("/proc/self/maps");
    // One loaded library takes up several lines of the maps file, one for each mapped segment. The
    // set folds them into one entry per copy.
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find("/pgfx-plugin-");
        // Keeps the text from the file name to the end of the line. The address range and
        // permissions in front differ between segments of one copy and would make each segment
        // count as a separate file.
        if (at != std::string::npos) files.insert(line.substr(at));
    }
    return static_cast<int>(files.size());
}

// A host that starts a scene again loads a fresh copy each time: a session
// that goes gives back what the plug-in holds on its device and unloads its
// copy, so that starting over does not keep every old one (run --watch and
// play grew by megabytes at each start). A copy read only for the editor's
// header goes at once.
TEST(PluginLoad, ASessionThatGoesGivesBackWhatThePluginHeldAndUnloadsItsCopy) {
    // Both baselines are taken before the first session opens, so the checks compare against what
    // the process already had mapped and alive, not against zero.
    const int copies = MappedPluginCopies();
    const pgfx::sw::LiveObjects objects = pgfx::sw::CountLiveObjects();
    for (int start = 0; start < 3; ++start) {
        auto session = OpenPlugin();
        ASSERT_TRUE(session);
        // From the second start on, this also shows that the previous session is gone: its pointer
        // dies at the end of each pass, and a copy left behind would make the count copies + 2.
        EXPECT_EQ(MappedPluginCopies(), copies + 1) << "the header's copy stays loaded";
        std::string error;
        ASSERT_TRUE(session->OpenDevice(64, 48, &error)) << error;
        session->Startup();
        session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(64), ScriptValue::Int(48)});
        session->PlayFrame(0);  // the device arrives
        session->PlayFrame(1);
        // The emitter and the sprite are left alive on purpose: the test does not delete them, so
        // the session's end has something to give back.
        const std::int32_t emitter = session->Call("VELT_PARTICLE_EMITTER_Create", {ScriptValue::Int(500)}).integer;
        EXPECT_NE(emitter, 0);
        EXPECT_NE(session->Call("VELT_SPRITE_Create", {}).integer, pgfx::kNoSprite);
        session->PlayFrame(2);
        // Shows that the plug-in does hold vertex buffers at this point. Without it, the
        // comparison of totals after the loop could pass because nothing had been created.
        EXPECT_GT(pgfx::sw::CountLiveObjects().vertexBuffers, objects.vertexBuffers);
        // Runs while the session and its device still exist; the session itself is destroyed at
        // the closing brace just after.
        session->Shutdown();
    }
    EXPECT_EQ(MappedPluginCopies(), copies);
    EXPECT_EQ(pgfx::sw::CountLiveObjects().total(), objects.total());
}

TEST(PluginLoad, AnOlderEngineIsToldToAbortAndTheStartupStillRuns) {
    SessionOptions options;
    options.engineVersion = 2;
    auto session = OpenPlugin(options);
    ASSERT_TRUE(session);
    session->Startup();
    // The comparison is with a vector of one string, so a second abort message, or a different
    // wording, fails too.
    EXPECT_EQ(session->engine().abortMessages(),
              std::vector<std::string>{"Engine interface is too old, need newer version of AGS."});
    EXPECT_EQ(session->engine().registrations().size(), 78u);
}

TEST(PluginLoad, ViewportFunctionsReportTheHostViewportOrAreAbsent) {
    auto session = OpenPlugin();
    ASSERT_TRUE(session);
    // Both addresses are fetched once, before the viewport is set, and called again after it
    // changes. They must therefore read the host's current value at each call.
    auto* x = reinterpret_cast<int (*)()>(session->engine().GetScriptFunctionAddress("GetViewportX"));
    auto* y = reinterpret_cast<int (*)()>(session->engine().GetScriptFunctionAddress("GetViewportY"));
    ASSERT_TRUE(x && y);
    session->SetViewport(12, -7);
    EXPECT_EQ(x(), 0) << "a new viewport waits for the next frame";
    session->BeginFrame(0);
    EXPECT_EQ(x(), 12);
    EXPECT_EQ(y(), -7);
    EXPECT_EQ(session->engine().GetScriptFunctionAddress("NoSuchFunction"), nullptr);

    SessionOptions newest;
    newest.offerViewportFunctions = false;
    auto without = OpenPlugin(newest);
    ASSERT_TRUE(without);
    without->Startup();  // the plug-in copes with the null look-ups
    // The plug-in still asks for both names when the host does not offer them; what changes is
    // that the answers are null.
    EXPECT_EQ(without->engine().lookups().size(), 2u);
    EXPECT_EQ(without->engine().GetScriptFunctionAddress("GetViewportX"), nullptr);
}

TEST(PluginLoad, LoadFailuresNameTheFileOrTheMissingExport) {
    std::string error;
    EXPECT_FALSE(pgfx::host::PluginLibrary::Load(PGFX_PARTIAL_PLUGIN_PATH, &error));
    EXPECT_EQ(error, std::string("plug-in ") + PGFX_PARTIAL_PLUGIN_PATH + " lacks the export AGS_EngineOnEvent");

    EXPECT_FALSE(pgfx::host::PluginLibrary::Load("/nonexistent/libx.so", &error));
    // Checks just that the path appears, leaving the rest of the loader's wording open.
    EXPECT_NE(error.find("/nonexistent/libx.so"), std::string::npos) << error;

    std::string text = ::testing::TempDir() + "/pgfx_not_a_library.so";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(text) << "not a shared library\n";
    EXPECT_FALSE(pgfx::host::PluginLibrary::Load(text, &error));
    EXPECT_NE(error.find("cannot load plug-in " + text), std::string::npos) << error;
    EXPECT_EQ(error.find("pgfx-plugin-"), std::string::npos) << "names the temporary copy: " << error;
}

TEST(PluginLoad, CallsAreCheckedBeforeTheyReachThePlugin) {
    auto session = OpenPlugin();
    ASSERT_TRUE(session);
    ScriptValue result;
    std::string error;
    // Nothing has called Startup yet, so even a valid function with the right arguments is
    // refused, and the refusal comes back as a false result with a message.
    EXPECT_FALSE(session->TryCall("VELT_SPRITE_Create", {}, result, &error));
    EXPECT_NE(error.find("before the engine started"), std::string::npos) << error;
    session->Startup();
    // One case for each check: the name, the number of arguments, then their types. Arguments are
    // numbered from 1 in the messages and shown with their declared names. An int is not accepted
    // for a bool, though script code might treat them alike.
    const struct {
        const char* name;
        std::vector<ScriptValue> arguments;
        const char* message;
    } cases[] = {
        {"VELT_NOPE", {}, "unknown function VELT_NOPE"},
        {"VELT_GRAPHICS_Initialise", {ScriptValue::Int(1)}, "expects 2 arguments"},
        {"VELT_GRAPHICS_Enable", {ScriptValue::Int(1)}, "argument 1 (OnOff) must be bool, got int"},
        {"VELT_TEXTURE_Load", {ScriptValue::Float(1)}, "argument 1 (Filename) must be String, got float"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(session->TryCall(c.name, c.arguments, result, &error)) << c.name;
        // The error string is shared by all the cases, but each expects different text, so a
        // message left over from the case before does not satisfy this.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
