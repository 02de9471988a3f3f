// A fixture for the texture cache, the renderer and the sprites: a software
// device, the renderer initialised on it as the plug-in does (9 channels of
// 50 quads, which also enables the texture cache), and every global record
// these subsystems touch put back to its load state before and after.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_folders.h"
#include "common/tga_writer.h"
#include "d3d9/software_device.h"
#include "display/display.h"
#include "plugin/handshake.h"
#include "render/renderer.h"
#include "sprites/sprite_table.h"
#include "support/random.h"
#include "textures/texture_cache.h"

namespace pgfx::testing {

// Writes a TGA of one colour.
inline void WriteSolidTga(const std::string& path, int width, int height, std::uint32_t argb) {
    ASSERT_TRUE(WriteTga(path, width, height, std::vector<std::uint32_t>(static_cast<size_t>(width) * height, argb)))
        << path;
}

// Puts every record of the cache, the renderer, the sprites, the handshake
// and the plug-in flags these read back to its load state.
inline void ResetRenderGlobals() {
    ResetRenderer();
    ResetTextureCache();
    for (SpriteSlot& slot : gSprites) slot = SpriteSlot{};
    gDrawListBegun = 0;
    gHandshake.ScriptBusy = 0;
    gHandshake.DrawingBusy = 0;
    gHandshake.ScriptWaitBudget = 0;
    gHandshake.DrawingWaitBudget = 0;
    gDisplay = DisplayGeometry{};
    ResetRandom();
}

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRenderGlobals();
        device = sw::SoftwareDevice::Create(640, 480);
        ASSERT_NE(device, nullptr);
        InitialiseRenderer(device, kChannelCount, kSlotsPerChannel);
        ASSERT_TRUE(gRenderer.Initialised);
    }

    void TearDown() override {
        ResetRenderGlobals();
        if (device != nullptr) device->Release();
    }

    // A file in this test's own folder.
    std::string File(const std::string& name) const { return (dir / name).string(); }

    // A solid texture file, loaded; its handle.
    TextureHandle LoadSolid(const std::string& name, int width, int height, std::uint32_t argb) {
        WriteSolidTga(File(name), width, height, argb);
        return LoadTexture(File(name).c_str());
    }

    // The four vertices of a quad slot, read back through a lock.
    std::vector<QuadVertex> Vertices(std::uint32_t channel, std::uint32_t slot) {
        IDirect3DVertexBuffer9* buffer = gRenderer.Channels[channel].Slots[slot].VertexBuffer;
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        const auto* v = static_cast<const QuadVertex*>(data);
        std::vector<QuadVertex> out(v, v + 4);
        buffer->Unlock();
        return out;
    }

    std::uint32_t CountIn(std::uint32_t channel) const { return gRenderer.Channels[channel].QuadCount; }

    // The log lines of `work` alone.
    template <typename Work>
    std::vector<std::string> LogOf(Work&& work) {
        device->ClearCallLog();
        device->SetCallLogging(true);
        work();
        device->SetCallLogging(false);
        return device->CallLog();
    }

    std::string Ref(const void* object) const {
        return object == nullptr ? "null" : "@" + std::to_string(device->ObjectNumber(object));
    }

    sw::SoftwareDevice* device = nullptr;
    const ScratchFolder scratch = ScratchFolderForTest();
    const std::filesystem::path dir = scratch;  // this test's own folder
};

}  // namespace pgfx::testing
