// A running plug-in for the accounting and thread tests: started by a host
// engine, given the native size, its device captured and its six textures
// preloaded, with frames played in the engine's order. The handlers are
// called directly (the random-call driver covers the engine's call path).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "d3d9/software_device.h"
#include "hardening/file_names.h"
#include "hardening/plugin_reset.h"
#include "engine/host_engine.h"
#include "plugin/ags_interface.h"
#include "plugin/exports.h"
#include "plugin/script_functions.h"
#include "support/float_bits.h"
#include "win32/win32_types.h"

namespace pgfx::hardening {

inline std::int32_t Bits(float value) { return BitsFromFloat(value); }

class PluginSession : public ::testing::Test {
protected:
    // Starts the plug-in in `folder` (one of folders_), up to and including the preload.
    void Start(const std::string& folder) {
        ASSERT_TRUE(folders_.ok()) << folders_.error();
        ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
        ResetPluginState();
        device_ = sw::SoftwareDevice::Create(160, 100);
        ASSERT_NE(device_, nullptr);
        bare_ = sw::CountLiveObjects();
        handed_ = InFrontOf(device_);
        AGS_EngineStartup(&engine_);
        script::VELT_GRAPHICS_Initialise(320, 200);
        Frame();  // captures the device
        Frame();  // preloads the six textures
    }

    void TearDown() override {
        ResetPluginState();
        if (device_) device_->Release();
        device_ = nullptr;
        handed_ = nullptr;
    }

    // The device the engine hands to the plug-in: the software device itself,
    // or a fixture's own device in front of it.
    virtual IDirect3DDevice9* InFrontOf(sw::SoftwareDevice* device) { return device; }

    // One frame 25 ms after the last: the three drawing events.
    void Frame() {
        ticks_ += 25;
        win32::SetTickCount(ticks_);
        AGS_EngineOnEvent(ags::AGSE_PRESCREENDRAW, reinterpret_cast<std::intptr_t>(handed_));
        AGS_EngineOnEvent(ags::AGSE_PREGUIDRAW, 0);
        AGS_EngineOnEvent(ags::AGSE_POSTSCREENDRAW, 0);
    }

    // Live device objects beyond those of the bare device.
    sw::LiveObjects Held() const {
        const sw::LiveObjects now = sw::CountLiveObjects();
        return {now.devices - bare_.devices, now.textures - bare_.textures, now.vertexBuffers - bare_.vertexBuffers,
                now.indexBuffers - bare_.indexBuffers, now.surfaces - bare_.surfaces};
    }

    FileFolders folders_;
    host::Engine engine_;
    sw::SoftwareDevice* device_ = nullptr;
    IDirect3DDevice9* handed_ = nullptr;
    sw::LiveObjects bare_;
    std::uint32_t ticks_ = 1000;
};

}  // namespace pgfx::hardening
