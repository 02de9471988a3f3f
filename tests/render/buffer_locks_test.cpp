// Every buffer lock the plug-in takes is given back, also when the device
// grants it without handing out any memory; what the lock was for is then
// left undone, and the next one works.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "particles/emitter_fixture.h"
#include "render/quad_builder.h"

namespace {

using namespace pgfx;
using pgfx::testing::EmitterFixture;

class BufferLocks : public EmitterFixture {
protected:
    // Locks less unlocks in a call log, by object; only the objects with
    // locks still open.
    static std::map<std::string, int> OpenLocks(const std::vector<std::string>& log) {
        std::map<std::string, int> open;
        for (const std::string& line : log) {
            const std::size_t dot = line.find('.');
            if (dot == std::string::npos) continue;
            const std::string object = line.substr(0, dot), call = line.substr(dot + 1);
            if (call.rfind("Lock ", 0) == 0) ++open[object];
            if (call == "Unlock") --open[object];
        }
        std::erase_if(open, [](const auto& entry) { return entry.second == 0; });
        return open;
    }

    static SpriteRecord Quad() {
        SpriteRecord r;
        ResetSpriteRecord(r);
        r.Width = 8.0f;
        r.Height = 8.0f;
        r.Colour[0] = 0xFFFFFFFFu;
        return r;
    }
};

TEST_F(BufferLocks, ALockWithoutMemoryIsGivenBackAndItsWorkLeftUndone) {
    struct Case {
        const char* what;
        std::function<void()> work;
        std::function<bool()> undone;  // what the lock was for did not happen
    };
    ParticleBuffer* buffer = CreateParticleBuffer(2);
    ASSERT_NE(buffer, nullptr);
    const std::int32_t emitter = Running(4);
    Place(emitter, 10.0f, {50.0f, 60.0f});
    const Case cases[] = {
        {"a sprite quad", [] { BuildQuad(Quad()); }, [] { return gRenderer.Channels[0].QuadCount == 0; }},
        {"the particle texture coordinates", [&] { FillParticleTexCoords(buffer); },
         [&] { return BufferVertices(buffer)[1].u == 0.0f; }},
        {"the particle quads", [&] { UpdateParticles(&E(emitter), 0.5f); },
         // The particle still ages; it only has no quad.
         [&] { return E(emitter).Buffer->QuadCount == 0 && Read(emitter, 0).TimeLeft == 9.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->Faults().emptyVertexBufferLocks = 1;
        const std::vector<std::string> log = LogOf(c.work);
        EXPECT_EQ(device->Faults().emptyVertexBufferLocks, 0) << "no lock was taken";
        EXPECT_TRUE(OpenLocks(log).empty());
        EXPECT_TRUE(c.undone());
    }
    // Nothing is left locked for the next frame's locks.
    BuildQuad(Quad());
    EXPECT_EQ(gRenderer.Channels[0].QuadCount, 1u);
    UpdateParticles(&E(emitter), 0.5f);
    EXPECT_EQ(E(emitter).Buffer->QuadCount, 1u);
}

TEST_F(BufferLocks, TheIndexBufferLockIsGivenBackWhenItHandsOutNoMemory) {
    pgfx::testing::ResetRenderGlobals();
    device->Faults().emptyIndexBufferLocks = 1;
    const std::vector<std::string> log = LogOf([&] { InitialiseRenderer(device, kChannelCount, kSlotsPerChannel); });
    EXPECT_EQ(device->Faults().emptyIndexBufferLocks, 0);
    ASSERT_NE(gRenderer.IndexBuffer, nullptr);
    EXPECT_TRUE(OpenLocks(log).empty());
}

}  // namespace
