// A fixture for the particle emitters: the renderer's fixture (a software
// device, the renderer and the texture cache), the emitter system ready on
// it, and an emitter view of scale 1, no scroll and the cull rectangle of a
// 640 x 400 back buffer. Helpers make emitters through the script functions
// and place particles directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "particles/emitters.h"
#include "particles/particle_store.h"
#include "plugin/script_functions.h"
#include "render/particle_buffer.h"
#include "render/render_fixture.h"
#include "support/float_bits.h"
#include "support/linked_list.h"

namespace pgfx::testing {

inline std::int32_t Bits(float value) { return BitsFromFloat(value); }

class EmitterFixture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        InitialiseEmitters();
        ASSERT_TRUE(gEmitters.Ready);
        SetView(1.0f, 1.0f, 0.0f, 0.0f);
        SetCullRect(-128.0f, -80.0f, 768.0f, 480.0f);
    }

    void TearDown() override {
        ShutdownEmitters();
        RenderFixture::TearDown();
    }

    static void SetView(float sx, float sy, float scrollX, float scrollY) {
        SetEmitterScale(sx, sy);
        SetScrollOffset(scrollX, scrollY);
    }

    // A running emitter at a point on screen that lives for `life` seconds.
    static std::int32_t Running(std::int32_t capacity, float life = 100.0f, float x = 100.0f, float y = 100.0f) {
        const std::int32_t handle = script::VELT_PARTICLE_EMITTER_Create(capacity);
        EXPECT_NE(handle, 0);
        script::VELT_PARTICLE_EMITTER_SetPosition1(handle, Bits(x), Bits(y));
        script::VELT_PARTICLE_EMITTER_SetLife(handle, Bits(life));
        script::VELT_PARTICLE_EMITTER_SetParticleLife(handle, Bits(100.0f));
        script::VELT_PARTICLE_EMITTER_Start(handle);
        return handle;
    }

    static ParticleEmitter& E(std::int32_t handle) {
        ParticleEmitter* emitter = FindEmitter(handle);
        EXPECT_NE(emitter, nullptr) << "handle " << handle << " names no emitter";
        return *emitter;
    }

    // A particle of the given life and position, everything else 0.
    static Particle Fresh(float life, Point2 position) {
        Particle p{};
        p.Life = life;
        p.TimeLeft = life;
        p.Position = position;
        return p;
    }

    // Places a particle in the next free slot and returns the slot.
    static std::uint32_t Place(std::int32_t handle, const Particle& particle) {
        ParticleEmitter& e = E(handle);
        WriteParticle(&e, e.LiveCount, particle);
        return e.LiveCount++;
    }
    static std::uint32_t Place(std::int32_t handle, float life, Point2 position) {
        return Place(handle, Fresh(life, position));
    }

    // The particle in a slot, unpacked.
    static Particle Read(std::int32_t handle, std::uint32_t slot) { return ReadParticle(&E(handle), slot); }

    static std::int32_t EmitterCount() { return gEmitters.List ? gEmitters.List->Count : 0; }
    static std::int32_t BufferCount() { return gRenderer.ParticleBuffers ? gRenderer.ParticleBuffers->Count : 0; }

    // The vertices of a particle buffer, read back through a lock.
    static std::vector<QuadVertex> BufferVertices(const ParticleBuffer* buffer) {
        void* data = nullptr;
        EXPECT_EQ(buffer->VertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        const auto* v = static_cast<const QuadVertex*>(data);
        std::vector<QuadVertex> out(v, v + 4 * buffer->Capacity);
        buffer->VertexBuffer->Unlock();
        return out;
    }
};

}  // namespace pgfx::testing
