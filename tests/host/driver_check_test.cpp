// The plug-in takes the device only from Direct3D 9. Engines of interface 19
// and later say which driver runs; another driver's event data (a Direct3D
// 11 device, say) is never taken, and the plug-in draws through a device of
// its own into the engine's virtual screen instead. Here that data is a page
// that faults when touched, so any use of it ends the test, and then a
// device object, which only the driver's name tells from Direct3D 9's.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "d3d9/software_device.h"
#include "session/session.h"

namespace {

using namespace pgfx::host;

std::unique_ptr<Session> OpenSession(int engineVersion) {
    SessionOptions options;
    options.pluginPath = PGFX_PLUGIN_PATH;
    options.engineVersion = engineVersion;
    std::string error;
    std::unique_ptr<Session> session = Session::Open(options, &error);
    EXPECT_TRUE(session) << error;
    if (session) {
        EXPECT_TRUE(session->OpenDevice(64, 48, &error)) << error;
    }
    return session;
}

// A whole frame's events with `data` as the pre-screen draw's data.
void Frame(Session& session, std::intptr_t data) {
    session.SendEvent(ags::AGSE_PRESCREENDRAW, data);
    session.SendEvent(ags::AGSE_PREGUIDRAW, 0);
    session.SendEvent(ags::AGSE_POSTSCREENDRAW, 0);
    session.SendEvent(ags::AGSE_ENTERROOM, 1);
}

bool HasDevice(Session& session) { return session.Call("VELT_PARTICLE_EMITTER_Create", {ScriptValue::Int(10)}).integer != 0; }

// Interface 19, the first that names its driver, and a later one.
class DriverCheck : public ::testing::TestWithParam<int> {};

TEST_P(DriverCheck, OtherDriversDataIsNeverTouched) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* page = mmap(nullptr, static_cast<size_t>(pageSize), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // Another driver's device is an object much like ours: only the name
    // tells them apart. Its call log shows anything called through it.
    pgfx::sw::SoftwareDevice* other = pgfx::sw::SoftwareDevice::Create(64, 48);
    ASSERT_NE(other, nullptr);
    other->SetCallLogging(true);
    for (const char* driver : {"OGL", "D3D11", "Software", "d3d9", ""}) {
        SCOPED_TRACE(driver);
        auto session = OpenSession(GetParam());
        ASSERT_TRUE(session);
        session->engine().SetGraphicsDriverID(driver);  // "" answers null
        session->Startup();
        session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(64), ScriptValue::Int(48)});
        Frame(*session, reinterpret_cast<std::intptr_t>(page));
        Frame(*session, reinterpret_cast<std::intptr_t>(page));
        Frame(*session, reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(other)));
        // Under way, on the plug-in's own device.
        EXPECT_TRUE(HasDevice(*session));
        EXPECT_TRUE(other->CallLog().empty()) << other->CallLog().front();
    }
    other->Release();
    munmap(page, static_cast<size_t>(pageSize));
}

TEST_P(DriverCheck, Direct3D9WaitsForItsDevice) {
    auto session = OpenSession(GetParam());
    ASSERT_TRUE(session);
    session->Startup();
    session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(64), ScriptValue::Int(48)});
    Frame(*session, 0);
    EXPECT_FALSE(HasDevice(*session));
    Frame(*session, reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(session->device())));
    EXPECT_TRUE(HasDevice(*session));
}

INSTANTIATE_TEST_SUITE_P(Interfaces, DriverCheck, ::testing::Values(19, 26),
                         [](const ::testing::TestParamInfo<int>& info) { return "interface_" + std::to_string(info.param); });

TEST(DriverCheckOlderEngines, EnginesBeforeInterface19AreNotAsked) {
    auto session = OpenSession(18);
    ASSERT_TRUE(session);
    session->engine().SetGraphicsDriverID("OGL");  // never asked
    session->Startup();
    session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(64), ScriptValue::Int(48)});
    Frame(*session, reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(session->device())));
    EXPECT_TRUE(HasDevice(*session));
}

}  // namespace
