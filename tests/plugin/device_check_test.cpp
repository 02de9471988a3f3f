// The event data is taken as the device only when it is one: values that a
// 64-bit engine truncated, memory that is not mapped or not readable, and
// objects whose interface table lies outside every loaded module are refused
// without a fault, and the plug-in draws through the engine's virtual screen
// with a device of its own instead. Null, under Direct3D 9, waits for the
// device to come.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9/software_device.h"
#include "plugin/ags_interface.h"
#include "plugin/device_check.h"
#include "plugin/exports.h"
#include "plugin/fake_host.h"
#include "plugin/frame_state.h"
#include "plugin/script_functions.h"
#include "render/renderer.h"
#include "textures/texture_cache.h"

namespace {

using pgfx::gPlugin;

class DeviceCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        pgfx::testing::ResetFrameState();
        device = pgfx::sw::SoftwareDevice::Create(640, 480);
        ASSERT_NE(device, nullptr);
        AGS_EngineStartup(engine.Interface());
        pgfx::script::VELT_GRAPHICS_Initialise(320, 200);
    }
    void TearDown() override {
        pgfx::ResetRenderer();
        pgfx::ResetTextureCache();
        pgfx::testing::ResetFrameState();
        if (device) device->Release();
    }
    std::intptr_t DeviceData() const {
        return reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(device));
    }
    // The pre-screen draw that would capture `data`, then the frame's end.
    void Frame(std::intptr_t data) {
        EXPECT_EQ(AGS_EngineOnEvent(ags::AGSE_PRESCREENDRAW, data), 0);
        EXPECT_EQ(AGS_EngineOnEvent(ags::AGSE_POSTSCREENDRAW, 0), 0);
    }

    pgfx::testing::FakeEngine engine;
    pgfx::sw::SoftwareDevice* device = nullptr;
};

TEST_F(DeviceCheckTest, ValuesThatAreNoDeviceAreRefusedWithoutAFault) {
    // A page that faults on any read, and a readable page of zeros.
    const long page = sysconf(_SC_PAGESIZE);
    void* faulting = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* zeros = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(faulting, MAP_FAILED);
    ASSERT_NE(zeros, MAP_FAILED);
    // An object whose interface table is heap memory, in no module, though
    // its entries are real functions.
    std::vector<void*> heapTable(200, reinterpret_cast<void*>(&AGS_PluginV2));
    void* heapObject[1] = {heapTable.data()};
    // The real device with its top half cut off, as a 64-bit engine of the
    // 32-bit plug-in interface passes it.
    const auto truncated = static_cast<std::intptr_t>(static_cast<std::uint32_t>(DeviceData()));

    struct Case {
        const char* what;
        std::intptr_t data;
    };
    const Case cases[] = {
        {"null", 0},
        {"a small number", 42},
        {"a misaligned pointer into the device", DeviceData() + 1},
        {"an unmapped page", reinterpret_cast<std::intptr_t>(faulting)},
        {"a table pointer of 0", reinterpret_cast<std::intptr_t>(zeros)},
        {"a table on the heap", reinterpret_cast<std::intptr_t>(heapObject)},
        {"the device's low 32 bits", truncated},
        {"the last page of the address space", static_cast<std::intptr_t>(~std::uintptr_t{0} & ~std::uintptr_t{7})},
    };
    for (const Case& c : cases) {
        if (c.data == DeviceData()) continue;  // a 32-bit address truncates to itself
        EXPECT_FALSE(pgfx::LooksLikeDeviceObject(c.data)) << c.what;
        Frame(c.data);
        if (c.data == 0) {
            EXPECT_EQ(gPlugin.Device, nullptr) << c.what;
            continue;
        }
        EXPECT_NE(gPlugin.Device, nullptr) << c.what;
        EXPECT_NE(reinterpret_cast<std::intptr_t>(gPlugin.Device), c.data) << c.what;
        EXPECT_EQ(gPlugin.Stage, pgfx::StageKind::Overlay) << c.what;
        // Each value again from the start.
        pgfx::ResetRenderer();
        pgfx::ResetTextureCache();
        pgfx::testing::ResetFrameState();
        AGS_EngineStartup(engine.Interface());
        pgfx::script::VELT_GRAPHICS_Initialise(320, 200);
    }
    // Null waited: the real device is taken at the next frame.
    EXPECT_TRUE(pgfx::LooksLikeDeviceObject(DeviceData()));
    Frame(0);
    Frame(DeviceData());
    EXPECT_EQ(gPlugin.Device, device);
    EXPECT_EQ(gPlugin.Stage, pgfx::StageKind::None);
    munmap(faulting, page);
    munmap(zeros, page);
}

// The driver's name comes first: another driver's data is never read, even
// when it is a device; the plug-in draws into that driver's virtual screen.
TEST_F(DeviceCheckTest, AnotherDriversDataIsNotTaken) {
    engine.driverId = "D3D11";
    EXPECT_FALSE(pgfx::EventDataIsDevice(DeviceData()));
    Frame(DeviceData());
    EXPECT_NE(gPlugin.Device, device);
    EXPECT_EQ(gPlugin.Stage, pgfx::StageKind::Overlay);
}

}  // namespace
