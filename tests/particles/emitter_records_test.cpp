// The emitter records and the script operations that make, change, copy and
// end them, including handles that name no live emitter.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/emitter_fixture.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;
using pgfx::testing::Bits;
using pgfx::testing::EmitterFixture;

// Calls the script functions and then looks straight into the emitter record, its particle buffer
// and the two list counts. A script call names an emitter by handle, and E or FindEmitter turns
// that handle into the record to inspect. Blend mode, texture and channel are held in the record
// and again in the buffer, so both places are checked. Refused calls are judged by a result of 0,
// where there is one, and by counts that haven't moved.
class EmitterRecords : public EmitterFixture {};

TEST_F(EmitterRecords, CreateGivesAFreshEmitterWithItsOwnBuffer) {
    const std::int32_t handle = VELT_PARTICLE_EMITTER_Create(100);
    ASSERT_NE(handle, 0);
    const ParticleEmitter& e = E(handle);
    EXPECT_EQ(e.Allocated, 1);
    EXPECT_EQ(e.Running, 0);
    EXPECT_EQ(e.ParticlesPerEmittion, 1);
    EXPECT_EQ(e.MaxParticles, 100u);
    EXPECT_EQ(e.Capacity, 100u);
    EXPECT_EQ(e.LiveCount, 0u);
    EXPECT_EQ(e.EmitterLife, 0.0f);
    ASSERT_NE(e.Buffer, nullptr);
    EXPECT_EQ(e.Buffer->Capacity, 100u);
    EXPECT_EQ(e.Buffer->Channel, 0u);
    // Each quad has 4 vertices, so index 397 is 4 * 99 + 1: the second vertex of the last of the
    // 100 quads, which shows that the filling reached the end of the buffer.
    EXPECT_EQ(BufferVertices(e.Buffer)[397].u, 1.0f);  // texture coordinates written
    EXPECT_EQ(BufferVertices(e.Buffer)[397].v, 0.0f);
}

TEST_F(EmitterRecords, CreateRefusesAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::int32_t maxParticles;
        int failCreateVertexBuffer;
    };
    const Case cases[] = {
        {"no particles", 0, 0},
        {"negative", -5, 0},
        {"vertex bytes beyond 32 bits", static_cast<std::int32_t>(kMaxParticleBufferQuads + 1), 0},
        {"no vertex buffer", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, so only the last row has the device fail. There, anything made
        // before the vertex buffer was refused must be taken back for both counts to be 0.
        device->Faults().failCreateVertexBuffer = c.failCreateVertexBuffer;
        EXPECT_EQ(VELT_PARTICLE_EMITTER_Create(c.maxParticles), 0);
        EXPECT_EQ(EmitterCount(), 0);
        EXPECT_EQ(BufferCount(), 0);
    }
}

TEST_F(EmitterRecords, NothingIsMadeBeforeTheSystemIsReady) {
    // TearDown shuts the system down again after this, so ShutdownEmitters has to bear being
    // called twice.
    ShutdownEmitters();
    EXPECT_EQ(VELT_PARTICLE_EMITTER_Create(10), 0);
    EXPECT_EQ(VELT_PARTICLE_EMITTER_Clone(1), 0);
    VELT_PARTICLE_EMITTER_Release(1);
    VELT_PARTICLE_EMITTER_ReleaseAll();
    UpdateEmitters(0.1f);
    EXPECT_EQ(BufferCount(), 0);
}

TEST_F(EmitterRecords, HandlesThatNameNoLiveEmitterAreIgnored) {
    const std::int32_t released = VELT_PARTICLE_EMITTER_Create(10);
    const std::int32_t kept = VELT_PARTICLE_EMITTER_Create(10);
    VELT_PARTICLE_EMITTER_Release(released);
    // Made after the release and before the stale calls: if a stale handle led to reused storage,
    // those calls would land on this emitter and its channel would read 3 instead of 0.
    const std::int32_t later = VELT_PARTICLE_EMITTER_Create(10);
    EXPECT_NE(later, released) << "a handle is never given out twice";
    EXPECT_EQ(FindEmitter(released), nullptr);

    for (std::int32_t stale : {released, 0, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(stale);
        VELT_PARTICLE_EMITTER_SetLife(stale, Bits(5.0f));
        VELT_PARTICLE_EMITTER_SetChannelID(stale, 3);
        VELT_PARTICLE_EMITTER_SetStartColour(stale, 1, 2, 3, 4);
        VELT_PARTICLE_EMITTER_Start(stale);
        VELT_PARTICLE_EMITTER_Evolve(stale, Bits(1.0f));
        VELT_PARTICLE_EMITTER_Release(stale);
        EXPECT_EQ(VELT_PARTICLE_EMITTER_Clone(stale), 0);
    }
    EXPECT_EQ(EmitterCount(), 2);
    EXPECT_EQ(E(kept).EmitterLife, 0.0f);
    EXPECT_EQ(E(kept).Running, 0);
    EXPECT_EQ(E(later).Buffer->Channel, 0u);
}

TEST_F(EmitterRecords, ColourMaximumIsPerChannelAndSaturates) {
    const std::int32_t h = VELT_PARTICLE_EMITTER_Create(1);
    // Either order of base and deviation gives the same maximum.
    VELT_PARTICLE_EMITTER_SetStartColour(h, 200, 10, 0, 255);
    VELT_PARTICLE_EMITTER_SetStartColour_Deviation(h, 100, 10, 0, 1);
    VELT_PARTICLE_EMITTER_SetEndColour_Deviation(h, 100, 10, 0, 1);
    VELT_PARTICLE_EMITTER_SetEndColour(h, 200, 10, 0, 255);
    // Red adds up to 300 and alpha to 256, and both stop at 255 instead of wrapping round; green
    // is a plain 10 + 10 = 20.
    for (const Colour8& max : {E(h).StartColour.Max, E(h).EndColour.Max}) {
        EXPECT_EQ(max.R, 255);
        EXPECT_EQ(max.G, 20);
        EXPECT_EQ(max.B, 0);
        EXPECT_EQ(max.A, 255);
    }
    // Only the low 8 bits of each argument are kept.
    VELT_PARTICLE_EMITTER_SetStartColour(h, 256, -1, 510, 0);
    // 256 is 0x100 and keeps 0, -1 keeps 0xFF, and 510 is 0x1FE and keeps 0xFE. The earlier
    // deviation still applies: red's maximum is 0 + 100, while green's 255 + 10 is capped at 255.
    EXPECT_EQ(E(h).StartColour.Base.R, 0);
    EXPECT_EQ(E(h).StartColour.Base.G, 255);
    EXPECT_EQ(E(h).StartColour.Base.B, 254);
    EXPECT_EQ(E(h).StartColour.Max.R, 100);
    EXPECT_EQ(E(h).StartColour.Max.G, 255);
}

TEST_F(EmitterRecords, RangeSettersKeepBasePlusDeviation) {
    const std::int32_t h = VELT_PARTICLE_EMITTER_Create(1);
    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(h, Bits(1.0f), Bits(-2.0f));
    VELT_PARTICLE_EMITTER_SetStartVelocity(h, Bits(10.0f), Bits(20.0f));
    VELT_PARTICLE_EMITTER_SetEndWidth(h, Bits(3.0f));
    VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(h, Bits(0.5f));
    VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(2.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(h, Bits(0.25f));
    const ParticleEmitter& e = E(h);
    EXPECT_EQ(e.StartVelocity.Max.x, 11.0f);
    // A negative deviation puts Max below the base: 20 - 2 = 18.
    EXPECT_EQ(e.StartVelocity.Max.y, 18.0f);
    EXPECT_EQ(e.EndWidth.Max, 3.5f);
    EXPECT_EQ(e.ParticleLife.Max, 2.25f);
}

TEST_F(EmitterRecords, AnglesAreStoredInRadians) {
    const std::int32_t h = VELT_PARTICLE_EMITTER_Create(1);
    VELT_PARTICLE_EMITTER_SetStartAngle(h, Bits(90.0f));
    VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(h, Bits(-0.0f));
    VELT_PARTICLE_EMITTER_SetRotation(h, Bits(-180.0f));
    VELT_PARTICLE_EMITTER_SetRotation_Deviation(h, Bits(45.0f));
    const ParticleEmitter& e = E(h);
    EXPECT_EQ(e.StartAngle.Base, static_cast<float>(90.0 / 57.29577951));
    EXPECT_NEAR(e.StartAngle.Base, 1.5707963f, 2e-7f);
    // -0.0 equals 0.0 in a comparison, so only the sign bit can show that a deviation of negative
    // zero is stored as plain zero.
    EXPECT_FALSE(std::signbit(e.StartAngle.Deviation));
    EXPECT_EQ(e.StartAngle.Max, e.StartAngle.Base);
    EXPECT_EQ(e.Rotation.Base, static_cast<float>(-180.0 / 57.29577951));
    EXPECT_NEAR(e.Rotation.Base, -3.1415927f, 1e-6f);
    // Max is the sum of two values already rounded to float. Adding in degrees first, to -135, and
    // converting once could differ in the last bit and fail this exact comparison.
    EXPECT_EQ(e.Rotation.Max, e.Rotation.Base + static_cast<float>(45.0 / 57.29577951));
}

TEST_F(EmitterRecords, PlainSettersStoreTheirArgumentUnchecked) {
    const std::int32_t h = VELT_PARTICLE_EMITTER_Create(1);
    VELT_PARTICLE_EMITTER_SetType(h, 9);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(-3.0f));
    VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(h, -2);
    VELT_PARTICLE_EMITTER_SetForce(h, Bits(1.5f), Bits(-4.0f));
    VELT_PARTICLE_EMITTER_SetBlendMode(h, 2);
    VELT_PARTICLE_EMITTER_SetTexture(h, 77);
    VELT_PARTICLE_EMITTER_SetChannelID(h, 12);
    VELT_PARTICLE_EMITTER_SetNoTimeOut(h, 5);
    VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(h, 1);
    VELT_PARTICLE_EMITTER_SetUseVelocityParticles(h, 1);
    VELT_PARTICLE_EMITTER_SetUseVelocityParticles(h, 0);
    VELT_PARTICLE_EMITTER_SetDrawOrderReversed(h, 3);
    const ParticleEmitter& e = E(h);
    EXPECT_EQ(e.EmitterType, 9);
    EXPECT_EQ(e.EmittionRate, -3.0f);
    EXPECT_EQ(e.ParticlesPerEmittion, -2);
    EXPECT_EQ(e.ForceX, 1.5f);
    EXPECT_EQ(e.ForceY, -4.0f);
    // 5 sets the no-timeout flag just as 1 would, and turning velocity particles on and off again
    // clears that bit alone, so two flags remain. DrawOrderReversed is different: it keeps the raw
    // 3.
    EXPECT_EQ(e.EmitterFlags, kNoTimeOut | kProcessWhenOffScreen);
    EXPECT_EQ(e.DrawOrderReversed, 3);
    EXPECT_EQ(e.BlendMode, 2);
    EXPECT_EQ(e.Buffer->BlendMode, 2);
    EXPECT_EQ(e.TextureHandle, 77);
    EXPECT_EQ(e.Buffer->Texture, 77);
    EXPECT_EQ(e.ChannelID, 12);
    EXPECT_EQ(e.Buffer->Channel, 12u);
}

TEST_F(EmitterRecords, SetPositionResetsTheSpawnAreaNarrowedByCulling) {
    const std::int32_t h = Running(10);
    VELT_PARTICLE_EMITTER_SetType(h, kEmitterLine);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(320.0f), Bits(200.0f));
    VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(2000.0f), Bits(200.0f));
    UpdateEmitters(0.01f);
    ASSERT_EQ(E(h).SpawnArea.x2, 768.0f);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(5.0f), Bits(6.0f));
    EXPECT_EQ(E(h).SpawnArea.x1, 5.0f);
    EXPECT_EQ(E(h).SpawnArea.y1, 6.0f);
    // Setting the first point leaves the second end of the area as the frame cut it, at the cull
    // rectangle's right edge of 768 and not at the 2000 that was set.
    EXPECT_EQ(E(h).SpawnArea.x2, 768.0f);
}

TEST_F(EmitterRecords, CloneCopiesTheSettingsButStartsItsOwnRun) {
    const std::int32_t source = Running(50, 10.0f);
    VELT_PARTICLE_EMITTER_SetEmittionRate(source, Bits(20.0f));
    VELT_PARTICLE_EMITTER_SetChannelID(source, 6);
    VELT_PARTICLE_EMITTER_SetBlendMode(source, 1);
    VELT_PARTICLE_EMITTER_SetTexture(source, 3);
    VELT_PARTICLE_EMITTER_SetDrawOrderReversed(source, 1);
    VELT_PARTICLE_EMITTER_SetStartWidth(source, Bits(8.0f));
    UpdateEmitters(0.5f);
    ASSERT_GT(E(source).LiveCount, 0u);

    const std::int32_t copy = VELT_PARTICLE_EMITTER_Clone(source);
    ASSERT_NE(copy, 0);
    ASSERT_NE(copy, source);
    const ParticleEmitter& s = E(source);
    const ParticleEmitter& c = E(copy);
    EXPECT_EQ(c.Running, 0);
    EXPECT_EQ(c.LiveCount, 0u);
    EXPECT_EQ(c.EmissionTime, 0.0f);
    EXPECT_EQ(c.EmissionCount, 0u);
    // The copy takes the life the source has left, 10 - 0.5 = 9.5, and not the 10 it was given.
    EXPECT_EQ(c.EmitterLife, 9.5f);
    EXPECT_EQ(c.EmittionRate, 20.0f);
    EXPECT_EQ(c.StartWidth.Base, 8.0f);
    EXPECT_EQ(c.DrawOrderReversed, 1);
    EXPECT_EQ(c.Capacity, 50u);
    EXPECT_NE(c.Buffer, s.Buffer);
    EXPECT_NE(c.Particles, s.Particles);
    EXPECT_EQ(c.Buffer->Channel, 6u);
    EXPECT_EQ(c.Buffer->BlendMode, 1);
    EXPECT_EQ(c.Buffer->Texture, 3);
    EXPECT_EQ(c.Buffer->QuadCount, 0u);
    EXPECT_EQ(BufferVertices(c.Buffer)[3].u, 1.0f);
    EXPECT_EQ(BufferVertices(c.Buffer)[3].v, 1.0f);

    VELT_PARTICLE_EMITTER_Release(source);
    // The reference c was taken before the release, so equal addresses also show that the copy's
    // record stayed where it was.
    EXPECT_EQ(FindEmitter(copy), &c) << "the copy outlives its source";
}

TEST_F(EmitterRecords, ReleaseAllEndsEveryEmitterAndStaysReady) {
    const std::int32_t a = VELT_PARTICLE_EMITTER_Create(5);
    const std::int32_t b = VELT_PARTICLE_EMITTER_Create(5);
    VELT_PARTICLE_EMITTER_ReleaseAll();
    EXPECT_EQ(FindEmitter(a), nullptr);
    EXPECT_EQ(FindEmitter(b), nullptr);
    EXPECT_EQ(BufferCount(), 0);
    // The channels' own vertex buffers, kSlotsPerChannel for each channel, are all that may
    // remain; one more would mean that an emitter's buffer wasn't freed.
    EXPECT_EQ(sw::CountLiveObjects().vertexBuffers, static_cast<int>(kChannelCount * kSlotsPerChannel));
    EXPECT_NE(VELT_PARTICLE_EMITTER_Create(5), 0);

    InitialiseEmitters();  // device initialisation starts the system afresh
    EXPECT_EQ(EmitterCount(), 0);
    EXPECT_EQ(BufferCount(), 0);
}

TEST_F(EmitterRecords, GuardedCallsGiveUpWhileTheFrameIsDrawing) {
    const std::int32_t kept = VELT_PARTICLE_EMITTER_Create(5);
    // Raised by hand on this same thread, so a call that waited for drawing to finish would never
    // return; each has to give up at once, with 0 or no effect.
    gHandshake.DrawingBusy = 1;
    EXPECT_EQ(VELT_PARTICLE_EMITTER_Create(5), 0);
    EXPECT_EQ(VELT_PARTICLE_EMITTER_Clone(kept), 0);
    VELT_PARTICLE_EMITTER_Release(kept);
    VELT_PARTICLE_EMITTER_ReleaseAll();
    gHandshake.DrawingBusy = 0;
    EXPECT_EQ(EmitterCount(), 1);
    EXPECT_NE(FindEmitter(kept), nullptr);
    // Giving up must also leave the script's own busy flag down.
    EXPECT_EQ(gHandshake.ScriptBusy, 0);
}

}  // namespace
