// The emitters' frame step: the emission schedule, culling by shape, the
// life countdown, the birth of particles and the release of spent emitters.
#include <gtest/gtest.h>

#include <vector>

#include "particles/emitter_fixture.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;
using pgfx::testing::Bits;
using pgfx::testing::EmitterFixture;

// Steps emitters through UpdateEmitters and checks what each step leaves in the emitter and its
// particles. A test sets an emitter up through the script functions, which take floats as their
// bits, then runs steps of a chosen length and reads the state back through E, Read and
// FindEmitter. The tests share the random generator and the list of emitters that UpdateEmitters
// walks, so seeds and creation order matter where a test relies on them. FindEmitter returning
// null is the sign that a step released an emitter.
class Emission : public EmitterFixture {};

// Each step makes 1.5 emissions due and the unused half carries over: 1.5 gives 1, 0.5 + 1.5 gives
// 2, and so on. The running total is 6 * time rounded down: 1, 3, 4, 6.
TEST_F(Emission, RateSixAtQuarterSecondsEmitsOneTwoOneTwo) {
    const std::int32_t h = Running(100);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(6.0f));
    std::vector<std::uint32_t> live;
    for (int step = 0; step < 4; ++step) {
        UpdateEmitters(0.25f);
        live.push_back(E(h).LiveCount);
    }
    EXPECT_EQ(live, (std::vector<std::uint32_t>{1, 3, 4, 6}));
    EXPECT_EQ(E(h).EmissionCount, 6u);
}

TEST_F(Emission, AnEmissionBeyondCapacityIsCutShortButCounted) {
    const std::int32_t h = Running(4);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(8.0f));
    VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(h, 3);
    UpdateEmitters(0.25f);  // two emissions due
    // Two emissions of three ask for six particles, but there are four slots: the first makes
    // three, the second only one. EmissionCount counts emissions, not particles, so the shortened
    // one still adds 1.
    EXPECT_EQ(E(h).LiveCount, 4u);
    EXPECT_EQ(E(h).EmissionCount, 2u);
}

TEST_F(Emission, ANegativeCountPerEmissionFillsTheEmitter) {
    const std::int32_t h = Running(7);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(1.0f));
    VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(h, -1);
    // Exactly one emission is due, so a single one has to fill all seven slots.
    UpdateEmitters(1.0f);
    EXPECT_EQ(E(h).LiveCount, 7u);
}

// Both emitters go through the same step. The negative rate must not make the count run backwards
// and wrap round; the huge one makes more emissions due than 32 bits hold, so the count stops at
// 0xFFFFFFFF and the particles at the capacity of 10.
TEST_F(Emission, ANegativeRateOrAnAbsurdOneNeverHangsOrOverflows) {
    const std::int32_t negative = Running(10);
    VELT_PARTICLE_EMITTER_SetEmittionRate(negative, Bits(-5.0f));
    const std::int32_t huge = Running(10);
    VELT_PARTICLE_EMITTER_SetEmittionRate(huge, Bits(3.0e38f));
    UpdateEmitters(1.0f);
    EXPECT_EQ(E(negative).LiveCount, 0u);
    EXPECT_EQ(E(negative).EmissionCount, 0u);
    EXPECT_EQ(E(huge).LiveCount, 10u);
    EXPECT_EQ(E(huge).EmissionCount, 0xFFFFFFFFu);
}

TEST_F(Emission, ParticlesDrawTheirRangesInOrderFromTheSharedGenerator) {
    const std::int32_t h = Running(10);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(1.0f));
    VELT_PARTICLE_EMITTER_SetType(h, kEmitterRectangle);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(10.0f), Bits(20.0f));
    VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(110.0f), Bits(220.0f));
    VELT_PARTICLE_EMITTER_SetStartColour_Deviation(h, 100, 100, 100, 100);
    VELT_PARTICLE_EMITTER_SetEndColour_Deviation(h, 100, 100, 100, 100);
    VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(h, Bits(50.0f));
    VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(h, Bits(10.0f), Bits(20.0f));
    VELT_PARTICLE_EMITTER_SetEndVelocity_Deviation(h, Bits(30.0f), Bits(40.0f));
    // 57.29577951 degrees are one radian, and the rotation below is two. The checks use the Max
    // values stored in the emitter, so rounding in the conversion cannot upset the exact
    // comparisons.
    VELT_PARTICLE_EMITTER_SetStartAngle_Deviation(h, Bits(57.29577951f));
    VELT_PARTICLE_EMITTER_SetRotation_Deviation(h, Bits(114.59155902f));
    VELT_PARTICLE_EMITTER_SetStartWidth_Deviation(h, Bits(5.0f));
    VELT_PARTICLE_EMITTER_SetEndWidth_Deviation(h, Bits(6.0f));
    VELT_PARTICLE_EMITTER_SetStartHeight_Deviation(h, Bits(7.0f));
    VELT_PARTICLE_EMITTER_SetEndHeight_Deviation(h, Bits(8.0f));
    const ParticleEmitter& e = E(h);

    // The same seed is set again after the step, so the test can replay the very fractions that
    // the birth used.
    ResetRandom(12345);
    UpdateEmitters(1.0f);
    ASSERT_EQ(e.LiveCount, 1u);
    const Particle p = Read(h, 0);

    ResetRandom(12345);
    // One particle takes 21 fractions: 0 and 1 for the position, 2 to 5 for the start colour, 6 to
    // 9 for the end colour, 10 for life, 11 to 14 for the velocities, 15 for the angle, 16 for
    // rotation and 17 to 20 for the sizes. Adding or moving a draw shifts every value after it,
    // which these exact comparisons would show.
    std::vector<float> f(21);
    for (float& value : f) value = NextRandomFraction();
    EXPECT_EQ(p.StartColour.R, 0.0f + f[2] * 100.0f);
    EXPECT_EQ(p.StartColour.A, 0.0f + f[5] * 100.0f);
    EXPECT_EQ(p.EndColour.R, 0.0f + f[6] * 100.0f);
    EXPECT_EQ(p.EndColour.A, 0.0f + f[9] * 100.0f);
    EXPECT_EQ(p.Life, 100.0f + f[10] * 50.0f);
    EXPECT_EQ(p.StartVelocity.x, f[11] * 10.0f);
    EXPECT_EQ(p.StartVelocity.y, f[12] * 20.0f);
    EXPECT_EQ(p.EndVelocity.x, f[13] * 30.0f);
    EXPECT_EQ(p.EndVelocity.y, f[14] * 40.0f);
    EXPECT_EQ(p.RotationSpeed, f[16] * e.Rotation.Max);
    EXPECT_EQ(p.StartWidth, f[17] * 5.0f);
    EXPECT_EQ(p.EndWidth, f[18] * 6.0f);
    EXPECT_EQ(p.StartHeight, f[19] * 7.0f);
    EXPECT_EQ(p.EndHeight, f[20] * 8.0f);
    // The step that gave birth has moved the particle on by one dt, so the
    // birth point shows through the velocity that moved it.
    const float dt = 1.0f;
    // TimeLeft has already been lowered by the birth step, so t is the share of life used at the
    // end of that step, and the velocity that moved the particle is taken at that point.
    const float t = (p.Life - p.TimeLeft) / p.Life;
    EXPECT_EQ(p.Angle, f[15] * e.StartAngle.Max + p.RotationSpeed * dt);
    const float velocityX = Lerp(p.StartVelocity.x, p.EndVelocity.x, t);
    const float velocityY = Lerp(p.StartVelocity.y, p.EndVelocity.y, t);
    // The rectangle runs from (10, 20) to (110, 220), so the fractions are scaled by its width of
    // 100 and its height of 200.
    EXPECT_EQ(p.Position.x, (10.0f + f[0] * 100.0f) + velocityX * dt);
    EXPECT_EQ(p.Position.y, (20.0f + f[1] * 200.0f) + velocityY * dt);
}

TEST_F(Emission, ALineEmitterGivesBirthOnItsSegmentWithOneFraction) {
    const std::int32_t h = Running(10);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(1.0f));
    VELT_PARTICLE_EMITTER_SetType(h, kEmitterLine);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(0.0f), Bits(0.0f));
    VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(100.0f), Bits(50.0f));
    ResetRandom(7);
    UpdateEmitters(1.0f);
    ResetRandom(7);
    // One fraction serves both coordinates, giving (100f, 50f); with two separate draws the point
    // could lie off the segment. No velocity was set, so the birth step has not moved the particle
    // away.
    const float f = NextRandomFraction();
    ASSERT_EQ(E(h).LiveCount, 1u);
    EXPECT_EQ(Read(h, 0).Position.x, Lerp(0.0f, 100.0f, f));
    EXPECT_EQ(Read(h, 0).Position.y, Lerp(0.0f, 50.0f, f));
}

// The cull rectangle is (-128, -80)-(768, 480); with scale 2 and scroll
// (10, 0) a world point (x, y) lies at ((x + 10) * 2, y * 2).
TEST_F(Emission, CullingByShapeAndTheSpawnAreaItLeaves) {
    // The points are in world units. The expected spawn rectangle is clipped to the visible area
    // when the emitter emits, and keeps its given corners when it is culled.
    struct Case {
        const char* name;
        std::int32_t type;
        Point2 p1, p2;
        bool emits;
        SpawnRect spawn;
    };
    // In world units the cull rectangle is (-74, -40)-(374, 240): (374 + 10) * 2 = 768 is still
    // inside, as edges count as visible. A y of 240.5 gives 481, past 480. Type 5 is none of the
    // three known shapes and is not culled at all.
    const Case cases[] = {
        {"point on the right edge", kEmitterPoint, {374, 100}, {0, 0}, true, {374, 100, 0, 0}},
        {"point on the top-left corner", kEmitterPoint, {-74, -40}, {0, 0}, true, {-74, -40, 0, 0}},
        {"point just past the right edge", kEmitterPoint, {374.01f, 100}, {0, 0}, false, {374.01f, 100, 0, 0}},
        {"point below", kEmitterPoint, {100, 240.5f}, {0, 0}, false, {100, 240.5f, 0, 0}},
        {"line out to the right", kEmitterLine, {150, 100}, {2000, 100}, true, {150, 100, 374, 100}},
        {"line wholly above", kEmitterLine, {0, -50}, {100, -45}, false, {0, -50, 100, -45}},
        {"rectangle over the left and bottom edges", kEmitterRectangle, {-500, 10}, {50, 1000}, true, {-74, 10, 50, 240}},
        {"rectangle over the top and right edges", kEmitterRectangle, {300, -500}, {1000, 100}, true, {300, -40, 374, 100}},
        {"rectangle to the right", kEmitterRectangle, {400, 0}, {500, 50}, false, {400, 0, 500, 50}},
        {"other shape far away", 5, {-90000, -90000}, {0, 0}, true, {-90000, -90000, 0, 0}},
    };
    SetView(2.0f, 2.0f, 10.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t h = Running(10);
        VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(1.0f));
        VELT_PARTICLE_EMITTER_SetType(h, c.type);
        VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(c.p1.x), Bits(c.p1.y));
        VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(c.p2.x), Bits(c.p2.y));
        UpdateEmitters(1.0f);
        const ParticleEmitter& e = E(h);
        EXPECT_EQ(e.LiveCount, c.emits ? 1u : 0u);
        EXPECT_EQ(e.EmissionCount, 1u) << "the schedule runs on or off screen";
        EXPECT_FLOAT_EQ(e.SpawnArea.x1, c.spawn.x1);
        EXPECT_FLOAT_EQ(e.SpawnArea.y1, c.spawn.y1);
        EXPECT_FLOAT_EQ(e.SpawnArea.x2, c.spawn.x2);
        EXPECT_FLOAT_EQ(e.SpawnArea.y2, c.spawn.y2);
        if (c.type == 5 && e.LiveCount == 1) {
            EXPECT_EQ(Read(h, 0).Position.x, -90000.0f) << "born at the first corner of the spawn area";
        }
        // Released here so that emitters of earlier cases do not pile up in the steps of later
        // ones.
        VELT_PARTICLE_EMITTER_Release(h);
    }
}

// Ten steps at rate 5 count 50 emissions with nothing born. Back on screen, 0.2 seconds make one
// emission due and one particle appears, not 51. With off-screen processing on, the last second
// adds five, which makes six.
TEST_F(Emission, EmissionsDueOffScreenAreDroppedNotMadeUp) {
    const std::int32_t h = Running(1000, 100.0f, -5000.0f, 100.0f);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(5.0f));
    for (int step = 0; step < 10; ++step) UpdateEmitters(1.0f);
    EXPECT_EQ(E(h).LiveCount, 0u);
    EXPECT_EQ(E(h).EmissionCount, 50u);
    EXPECT_FLOAT_EQ(E(h).EmitterLife, 90.0f) << "life runs out off screen too";

    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(100.0f), Bits(100.0f));
    UpdateEmitters(0.2f);
    EXPECT_EQ(E(h).LiveCount, 1u);

    VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(h, 1);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(-5000.0f), Bits(100.0f));
    UpdateEmitters(1.0f);
    EXPECT_EQ(E(h).LiveCount, 6u) << "processed off screen";
}

// NoTimeOut stops the countdown but does not stand in for life: the emitter with 5 seconds still
// has 5 after 20 steps, while the one with none is released in the first step.
TEST_F(Emission, NoTimeOutKeepsEmittingOnlyWhileLifeIsLeft) {
    const std::int32_t forever = Running(1000, 5.0f);
    VELT_PARTICLE_EMITTER_SetNoTimeOut(forever, 1);
    VELT_PARTICLE_EMITTER_SetEmittionRate(forever, Bits(1.0f));
    const std::int32_t lifeless = Running(10, 0.0f);
    VELT_PARTICLE_EMITTER_SetNoTimeOut(lifeless, 1);
    UpdateEmitters(1.0f);
    EXPECT_EQ(FindEmitter(lifeless), nullptr);
    // Starts at 1 because the step above was the first, which makes 20 steps and 20 particles.
    for (int step = 1; step < 20; ++step) UpdateEmitters(1.0f);
    EXPECT_EQ(E(forever).EmitterLife, 5.0f);
    EXPECT_EQ(E(forever).LiveCount, 20u);
}

// The particle's 0.6 seconds already run in the step of its birth: 0.35 are left after the first
// step, 0.10 after the second and -0.15 after the third. The emitter's 0.3 seconds end in the
// second step, which therefore adds no particle although one would be due at this rate.
TEST_F(Emission, AnEmitterIsReleasedTheStepAfterItsLastParticleDies) {
    const std::int32_t h = Running(10, 0.3f);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(4.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(0.6f));
    UpdateEmitters(0.25f);  // one particle
    UpdateEmitters(0.25f);  // the emitter's life runs out
    ASSERT_EQ(E(h).LiveCount, 1u);
    ASSERT_LE(E(h).EmitterLife, 0.0f);
    UpdateEmitters(0.25f);  // step N: the particle dies, still holding its slot
    // No quad is drawn for the dead particle, yet its slot still counts and keeps the emitter
    // alive for one more step.
    EXPECT_EQ(E(h).Buffer->QuadCount, 0u);
    ASSERT_NE(FindEmitter(h), nullptr);
    UpdateEmitters(0.25f);  // step N + 1: removed, then released
    EXPECT_EQ(FindEmitter(h), nullptr);
}

// The walk goes from the newest emitter to the oldest. The middle two have no life and no
// particles, so both are ready for release, but releasing one makes the walk skip its neighbour
// until the next step. The running emitters on either side show that only spent ones go.
TEST_F(Emission, OfTwoAdjacentSpentEmittersTheSecondWaitsAStep) {
    const std::int32_t oldest = Running(10, 10.0f);
    const std::int32_t older = VELT_PARTICLE_EMITTER_Create(10);
    const std::int32_t newer = VELT_PARTICLE_EMITTER_Create(10);
    const std::int32_t newest = Running(10, 10.0f);
    UpdateEmitters(0.1f);
    EXPECT_EQ(FindEmitter(newer), nullptr) << "released first in the walk";
    EXPECT_NE(FindEmitter(older), nullptr) << "passed over after the release";
    UpdateEmitters(0.1f);
    EXPECT_EQ(FindEmitter(older), nullptr);
    EXPECT_NE(FindEmitter(oldest), nullptr);
    EXPECT_NE(FindEmitter(newest), nullptr);
}

// Create alone does not start an emitter. Until it is started its life and emission time stand
// still, but that does not protect it from release: with no life and no particles it goes in the
// first step, just like a started one whose life is 0.
TEST_F(Emission, AnEmitterNeverStartedKeepsItsLifeAndMakesNothing) {
    const std::int32_t waiting = VELT_PARTICLE_EMITTER_Create(10);
    VELT_PARTICLE_EMITTER_SetLife(waiting, Bits(3.0f));
    VELT_PARTICLE_EMITTER_SetEmittionRate(waiting, Bits(10.0f));
    const std::int32_t lifeless = VELT_PARTICLE_EMITTER_Create(10);
    UpdateEmitters(1.0f);
    EXPECT_EQ(FindEmitter(lifeless), nullptr);
    EXPECT_EQ(E(waiting).EmitterLife, 3.0f);
    EXPECT_EQ(E(waiting).LiveCount, 0u);
    EXPECT_EQ(E(waiting).EmissionTime, 0.0f);

    const std::int32_t started = Running(100);
    VELT_PARTICLE_EMITTER_SetLife(started, Bits(0.0f));
    UpdateEmitters(0.1f);
    EXPECT_EQ(FindEmitter(started), nullptr) << "started with no life set";
}

// Slots 0 and 2 are dead, slot 1 is alive. Removal fills slot 0 with the last particle and moves
// on without looking at it again, so the dead one from slot 2 survives this pass. The second pass
// replaces it with the live particle from slot 1.
TEST_F(Emission, ADeadParticleMovedIntoASlotWaitsForTheNextRemoval) {
    const std::int32_t h = VELT_PARTICLE_EMITTER_Create(4);
    Particle dead = Fresh(1.0f, {0, 0});
    // Exactly 0 counts as dead; the other dead particle uses -1 to cover time that has run past
    // the end.
    dead.TimeLeft = 0.0f;
    Place(h, dead);
    Place(h, 1.0f, {1, 0});
    dead.TimeLeft = -1.0f;
    // The x positions 0, 1 and 2 act as labels that show which particle ended up in which slot.
    dead.Position.x = 2.0f;
    Place(h, dead);
    ParticleEmitter& e = E(h);
    RemoveDeadParticles(&e);
    ASSERT_EQ(e.LiveCount, 2u);
    EXPECT_EQ(Read(h, 0).Position.x, 2.0f) << "the last one moved into slot 0 and stays";
    EXPECT_EQ(Read(h, 1).Position.x, 1.0f);
    RemoveDeadParticles(&e);
    ASSERT_EQ(e.LiveCount, 1u);
    EXPECT_EQ(Read(h, 0).Position.x, 1.0f);
}

}  // namespace
