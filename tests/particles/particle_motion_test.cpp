// The particle step (ageing, interpolation, turning, moving, the quads it
// writes) and Evolve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "particles/emitter_fixture.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;
using pgfx::testing::Bits;
using pgfx::testing::EmitterFixture;

// Runs the particle step on small emitters and compares the particle fields and the vertices read
// back from the emitter's buffer with values worked out by hand. Place returns a reference to the
// particle inside the emitter, so a test sets its fields through that reference before the step
// and reads the result through it afterwards. UpdateParticles ages, moves and draws;
// RemoveDeadAndUpdateParticles must match a removal followed by that step; Evolve advances an
// emitter by a length of time without leaving quads to draw. Exact comparison is used where the
// float arithmetic must come out to the bit, and a tolerance where sines or repeated tenths round.
class ParticleMotion : public EmitterFixture {
protected:
    // An emitter that is not running, with nothing of its own to emit.
    std::int32_t Idle(std::int32_t capacity = 8) { return VELT_PARTICLE_EMITTER_Create(capacity); }

    // Four vertices make a quad, so quad 1 is vertices 4 to 7, in the order top left, top right,
    // bottom left, bottom right. The index is not checked: it must lie within the vertices that
    // BufferVertices returns.
    static std::vector<QuadVertex> Quad(std::int32_t handle, std::uint32_t quad) {
        const std::vector<QuadVertex> all = BufferVertices(E(handle).Buffer);
        return {all.begin() + 4 * quad, all.begin() + 4 * quad + 4};
    }
};

// Time left goes 1.5, 1.0, 0.5, which makes the age fraction t 0.25, 0.5, 0.75 and the width 4 x
// t. All of these are exact in binary, so the widths can be compared with ==.
TEST_F(ParticleMotion, ALifeOfTwoAtHalfSecondStepsIsDrawnThreeTimes) {
    const std::int32_t h = Idle();
    Particle& p = Place(h, 2.0f, {0, 0});
    p.EndWidth = 4.0f;
    std::vector<float> widths;
    for (int step = 0; step < 3; ++step) {
        UpdateParticles(&E(h), 0.5f);
        ASSERT_EQ(E(h).Buffer->QuadCount, 1u);
        widths.push_back(p.Width);  // EndWidth x t
    }
    EXPECT_EQ(widths, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // The fourth step brings the time left to exactly 0. That already counts as dead: a particle
    // is drawn while its time left is above zero.
    UpdateParticles(&E(h), 0.5f);
    EXPECT_EQ(p.TimeLeft, 0.0f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 0u);
}

TEST_F(ParticleMotion, VertexColourByBlendMode) {
    struct Case {
        std::int32_t blendMode;
        std::uint32_t colour;
    };
    // At t = 0.5 the alpha is 127.5, which is cut to 127 (0x7F), not rounded up. Modes 0 and 1
    // keep the red at 255 and put that alpha in the top byte. Mode 2 multiplies the red by alpha /
    // 255 instead, giving 0x7F, and writes a full alpha.
    const Case cases[] = {{0, 0x7FFF0000u}, {1, 0x7FFF0000u}, {2, 0xFF7F0000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blendMode);
        const std::int32_t h = Idle();
        VELT_PARTICLE_EMITTER_SetBlendMode(h, c.blendMode);
        Particle& p = Place(h, 2.0f, {0, 0});
        p.StartColour = {255, 0, 0, 255};
        p.EndColour = {255, 0, 0, 0};
        UpdateParticles(&E(h), 1.0f);  // t = 0.5
        for (const QuadVertex& v : Quad(h, 0)) EXPECT_EQ(v.diffuse, c.colour);
    }
}

TEST_F(ParticleMotion, VerticesAreScaledScrolledAndKeepTheirTextureCoordinates) {
    struct Case {
        const char* name;
        float sx, scrollX, scrollY;
        float x[4], y[4];
    };
    // A corner is (position + corner offset + scroll) x scale, so the scroll is scaled too. In the
    // second row the left edge is (10 - 2 + 5) x 2 = 26 and the top edge (20 - 1 - 3) x 2 = 32.
    const Case cases[] = {
        {"scale 2", 2, 0, 0, {16, 24, 16, 24}, {38, 38, 42, 42}},
        {"scale 2, scrolled", 2, 5, -3, {26, 34, 26, 34}, {32, 32, 36, 36}},
        {"scale 1", 1, 0, 0, {8, 12, 8, 12}, {19, 19, 21, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetView(c.sx, c.sx, c.scrollX, c.scrollY);
        const std::int32_t h = Idle();
        Particle& p = Place(h, 10.0f, {10, 20});
        p.StartWidth = 4.0f;
        p.StartHeight = 2.0f;
        // A step of no time leaves t at 0 and the particle in place, so the start size is what is
        // drawn.
        UpdateParticles(&E(h), 0.0f);
        const std::vector<QuadVertex> v = Quad(h, 0);
        const float u[4] = {0, 1, 0, 1}, w[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].x, c.x[k]) << "corner " << k;
            EXPECT_EQ(v[k].y, c.y[k]) << "corner " << k;
            EXPECT_EQ(v[k].z, 0.0f);
            EXPECT_EQ(v[k].rhw, 1.0f);
            EXPECT_EQ(v[k].u, u[k]);
            EXPECT_EQ(v[k].v, w[k]);
        }
    }
}

// The dead particle in the middle must leave no gap in the buffer. The quads start at 1 - 1 = 0
// and 3 - 1 = 2, so the second quad belongs to the third particle.
TEST_F(ParticleMotion, LiveQuadsArePackedAndDeadParticlesSkipped) {
    const std::int32_t h = Idle();
    Place(h, 10.0f, {1, 0}).StartWidth = 2.0f;
    Place(h, 0.0f, {2, 0}).StartWidth = 2.0f;  // dead at its first step
    Place(h, 10.0f, {3, 0}).StartWidth = 2.0f;
    UpdateParticles(&E(h), 0.0f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 2u);
    EXPECT_EQ(Quad(h, 0)[0].x, 0.0f);
    EXPECT_EQ(Quad(h, 1)[0].x, 2.0f);
}

TEST_F(ParticleMotion, ForceDriftsAndRotationTurnsClockwise) {
    const std::int32_t h = Idle();
    VELT_PARTICLE_EMITTER_SetForce(h, Bits(2.0f), Bits(-1.0f));
    Particle& p = Place(h, 100.0f, {100, 100});
    p.StartVelocity = p.EndVelocity = {10, 0};
    p.RotationSpeed = std::numbers::pi_v<float> / 2;
    p.StartWidth = p.EndWidth = 4.0f;
    p.StartHeight = p.EndHeight = 2.0f;
    // The move in one second is velocity plus force: x 100 + (10 + 2) = 112, y 100 + (0 - 1) = 99.
    // The velocity field keeps its interpolated 10, so the force is a steady drift and does not
    // build up from step to step.
    UpdateParticles(&E(h), 1.0f);
    EXPECT_EQ(p.Position.x, 112.0f);
    EXPECT_EQ(p.Position.y, 99.0f);
    EXPECT_EQ(p.Velocity.x, 10.0f) << "the force is not part of the velocity";
    // A quarter turn takes the top-left corner (-2, -1) to (1, -2).
    const std::vector<QuadVertex> v = Quad(h, 0);
    // The turned corners are added to the moved centre (112, 99): (1, -2) gives (113, 97), and the
    // opposite corner (2, 1) turns to (-1, 2) and gives (111, 101). The sine and cosine of a float
    // quarter turn are not exact, hence the tolerance.
    EXPECT_NEAR(v[0].x, 113.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 97.0f, 1e-4f);
    EXPECT_NEAR(v[3].x, 111.0f, 1e-4f);
    EXPECT_NEAR(v[3].y, 101.0f, 1e-4f);
}

// The step writes Lerp's inside case out for speed; at every age fraction
// it must still give what Lerp gives, the ends and outside values included.
TEST_F(ParticleMotion, InterpolationAgreesWithLerpAtEveryAge) {
    struct Case {
        float life, timeLeft, dt;
    };
    // The time left is lowered before t is taken. In the third row 1.0e8 - 1 is not a float and
    // rounds back to 1.0e8, so t is exactly 1. In the sixth, (-1 - 4.5) / -1 gives 5.5.
    const Case cases[] = {
        {2.0f, 2.0f, 0.5f},         // t = 0.25
        {10.0f, 10.0f, 0.0f},       // t = 0
        {1.0e8f, 2.0f, 1.0f},       // t rounds to 1
        {2.0f, 2.0f, -1.0f},        // t < 0
        {2.0f, 3.0f, 0.5f},         // t < 0: more time left than life
        {-1.0f, 5.0f, 0.5f},        // t > 1: a negative life
        {3.0f, 2.9f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        const std::int32_t h = Idle();
        Particle& p = Place(h, c.life, {0, 0});
        p.TimeLeft = c.timeLeft;
        // Values such as 0.1 and 33.3 have no exact float, so a formula that rounds in another
        // order than Lerp can differ in the last bit, and the exact comparisons below would fail.
        p.StartVelocity = {0.1f, -3.3f};
        p.EndVelocity = {0.3f, 7.1f};
        p.StartWidth = 0.1f;
        p.EndWidth = 0.3f;
        p.StartHeight = 5.0f;
        p.EndHeight = 1.0f;
        p.StartColour = {255, 10, 33.3f, 200};
        p.EndColour = {0, 250, 66.6f, 1};
        UpdateParticles(&E(h), c.dt);
        // Taken from the particle after the step, because the step interpolates with the time left
        // it has just lowered.
        const float t = (p.Life - p.TimeLeft) / p.Life;
        EXPECT_EQ(p.Velocity.x, Lerp(0.1f, 0.3f, t));
        EXPECT_EQ(p.Velocity.y, Lerp(-3.3f, 7.1f, t));
        EXPECT_EQ(p.Width, Lerp(0.1f, 0.3f, t));
        EXPECT_EQ(p.Height, Lerp(5.0f, 1.0f, t));
        EXPECT_EQ(p.Colour.B, Lerp(33.3f, 66.6f, t));
        EXPECT_EQ(p.Colour.A, Lerp(200.0f, 1.0f, t));
    }
}

// The frame removes dead particles and steps the rest in one pass; that
// must give exactly what the two operations give one after the other.
TEST_F(ParticleMotion, TheFramePassEqualsRemovalThenStep) {
    ResetRandom(99);
    // Forty particles, some dead, some dying in the step; or one dead
    // particle, which the removal takes away, leaving nothing to lock for.
    auto fill = [](std::int32_t h, bool oneDead) {
        ResetRandom(99);
        for (int i = 0; i < (oneDead ? 1 : 40); ++i) {
            const float r = NextRandomFraction();
            Particle& p = Place(h, 1.0f + r, {r * 100, 50 - r * 30});
            if (oneDead || r < 0.3f) p.TimeLeft = r < 0.15f ? 0.0f : -r;  // dead before the step
            if (!oneDead && r > 0.8f) p.TimeLeft = 0.05f;                 // dies in the step
            p.StartWidth = 4 + r;
            p.EndWidth = 10;
            p.StartHeight = 2;
            p.EndHeight = 6 * r;
            p.RotationSpeed = r - 0.5f;
            p.StartColour = {255 * r, 100, 20, 255};
            p.EndColour = {10, 200 * r, 40, 0};
            p.StartVelocity = {r * 10, -20};
            p.EndVelocity = {-5, 30 * r};
        }
    };
    for (bool oneDead : {false, true}) {
        SCOPED_TRACE(oneDead ? "one dead" : "mixed");
        const std::int32_t twoPass = Idle(40);
        const std::int32_t onePass = Idle(40);
        fill(twoPass, oneDead);
        fill(onePass, oneDead);
        const auto twoPassLog = LogOf([&] {
            RemoveDeadParticles(&E(twoPass));
            UpdateParticles(&E(twoPass), 0.1f);
        });
        const auto onePassLog = LogOf([&] { RemoveDeadAndUpdateParticles(&E(onePass), 0.1f); });
        const ParticleEmitter& a = E(twoPass);
        const ParticleEmitter& b = E(onePass);
        ASSERT_EQ(a.LiveCount, b.LiveCount);
        // The comparison goes slot by slot over the raw bytes, so the one-pass version must also
        // leave the survivors in the same order as RemoveDeadParticles does.
        EXPECT_EQ(std::memcmp(a.Particles, b.Particles, a.LiveCount * sizeof(Particle)), 0);
        ASSERT_EQ(a.Buffer->QuadCount, b.Buffer->QuadCount);
        const auto va = BufferVertices(a.Buffer), vb = BufferVertices(b.Buffer);
        // Vertices past the quad count are not part of what is drawn and are left out of the
        // comparison.
        EXPECT_EQ(std::memcmp(va.data(), vb.data(), 4 * a.Buffer->QuadCount * sizeof(QuadVertex)), 0);
        EXPECT_EQ(twoPassLog.size(), onePassLog.size()) << "locks exactly when particles remain";
        if (oneDead) {
            EXPECT_EQ(b.LiveCount, 0u);
            EXPECT_TRUE(onePassLog.empty());
        } else {
            EXPECT_GT(b.Buffer->QuadCount, 0u);
        }
        VELT_PARTICLE_EMITTER_Release(twoPass);
        VELT_PARTICLE_EMITTER_Release(onePass);
    }
}

TEST_F(ParticleMotion, VelocityParticlesFaceTheWayTheyMove) {
    struct Case {
        Point2 velocity, force;
        float angle;
    };
    // The angle is 0 for up and grows clockwise with y pointing down: right is a quarter turn,
    // down a half, left three quarters. The last row has no velocity at all, so its direction
    // comes from the force alone.
    const Case cases[] = {
        {{0, 10}, {0, 0}, std::numbers::pi_v<float>},
        {{10, 0}, {0, 0}, std::numbers::pi_v<float> / 2},
        {{0, 0}, {-5, 0}, 3 * std::numbers::pi_v<float> / 2},
    };
    for (const Case& c : cases) {
        const std::int32_t h = Idle();
        VELT_PARTICLE_EMITTER_SetUseVelocityParticles(h, 1);
        VELT_PARTICLE_EMITTER_SetForce(h, Bits(c.force.x), Bits(c.force.y));
        Particle& p = Place(h, 10.0f, {0, 0});
        p.StartVelocity = p.EndVelocity = c.velocity;
        // Were it used, a step of 0.1 would add 10 radians and miss each expected angle.
        p.RotationSpeed = 100.0f;  // ignored
        UpdateParticles(&E(h), 0.1f);
        EXPECT_NEAR(p.Angle, c.angle, 1e-6f);
    }
}

TEST_F(ParticleMotion, ANegativeFrameTimeZeroesTheInterpolatedValues) {
    const std::int32_t h = Idle();
    Particle& p = Place(h, 2.0f, {50, 50});
    p.StartVelocity = p.EndVelocity = {10, 10};
    p.StartWidth = p.EndWidth = 4.0f;
    p.StartColour = p.EndColour = {255, 255, 255, 255};
    // The time left grows to 2.5, more than the life of 2, so t is -0.25. Start and end values are
    // equal here, so clamping t would give 10, 4 and 255; the zeros show that a t below 0 gives 0.
    // The particle is alive and still gets its quad.
    UpdateParticles(&E(h), -0.5f);
    EXPECT_EQ(p.TimeLeft, 2.5f);
    EXPECT_EQ(p.Velocity.x, 0.0f);
    EXPECT_EQ(p.Width, 0.0f);
    EXPECT_EQ(p.Colour.A, 0.0f);
    EXPECT_EQ(Quad(h, 0)[0].diffuse, 0u);
}

TEST_F(ParticleMotion, AnEmptyEmitterDoesNotLockItsBuffer) {
    const std::int32_t h = Idle();
    // A count left from an earlier step must be cleared even though the buffer is not touched, or
    // old quads would still be counted.
    E(h).Buffer->QuadCount = 5;
    const std::vector<std::string> log = LogOf([&] { UpdateParticles(&E(h), 0.1f); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(E(h).Buffer->QuadCount, 0u);
}

TEST_F(ParticleMotion, AFailedLockDrawsNothingButTheParticlesStillMove) {
    const std::int32_t h = Idle();
    Particle& p = Place(h, 10.0f, {0, 0});
    p.StartVelocity = p.EndVelocity = {4, 0};
    // One failure is armed, so the first step's lock fails and the second succeeds. Ageing and
    // moving must not depend on the lock: 10 - 0.5 = 9.5 left, and x is 4 x 0.5 = 2.
    device->Faults().failVertexBufferLocks = 1;
    UpdateParticles(&E(h), 0.5f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 0u);
    EXPECT_EQ(p.TimeLeft, 9.5f);
    EXPECT_EQ(p.Position.x, 2.0f);
    UpdateParticles(&E(h), 0.5f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 1u);
}

TEST_F(ParticleMotion, EvolveRunsWholeStepsOfATenthWhileTimeIsLeft) {
    struct Case {
        float seconds;
        int steps;
    };
    // Half a second takes six steps, not five: taking 0.1f from 0.5f five times in float leaves a
    // remainder just above zero, which earns another whole step. In the same way 0.05 runs a full
    // step of 0.1.
    const Case cases[] = {{0.5f, 6}, {0.05f, 1}, {0.0f, 0}, {-1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::int32_t h = Idle();
        Particle& p = Place(h, 100.0f, {0, 0});
        p.StartVelocity = p.EndVelocity = {10, 0};
        p.RotationSpeed = 1.0f;
        // Set by hand to tell the cases apart: a run of at least one step clears the count, while
        // a run of none leaves it alone.
        E(h).Buffer->QuadCount = 1;
        VELT_PARTICLE_EMITTER_Evolve(h, Bits(c.seconds));
        EXPECT_NEAR(p.TimeLeft, 100.0f - 0.1f * c.steps, 1e-4f);
        EXPECT_NEAR(p.Position.x, 1.0f * c.steps, 1e-4f);
        EXPECT_NEAR(p.Angle, 0.1f * c.steps, 1e-5f);
        EXPECT_EQ(E(h).LiveCount, 1u) << "nothing to emit";
        EXPECT_EQ(E(h).Buffer->QuadCount, c.steps ? 0u : 1u) << "no quads until the next frame";
    }
}

TEST_F(ParticleMotion, EvolveSpreadsItsEmissionsOverTheSteps) {
    const std::int32_t h = VELT_PARTICLE_EMITTER_Create(100);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(100.0f), Bits(100.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(10.0f));
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(10.0f));
    // Five emissions over five steps: a carry of exactly 1 waits for the
    // next step, so the six steps emit twice, three times.
    VELT_PARTICLE_EMITTER_Evolve(h, Bits(0.5f));
    EXPECT_EQ(E(h).LiveCount, 6u);
    // The emission count and carry end at zero and the emitter is still not running, so Evolve
    // leaves nothing behind that would alter later emission.
    EXPECT_EQ(E(h).EmissionCount, 0u);
    EXPECT_EQ(E(h).EmissionTime, 0.0f);
    EXPECT_EQ(E(h).Running, 0);

    VELT_PARTICLE_EMITTER_Evolve(h, Bits(0.05f));
    EXPECT_EQ(E(h).LiveCount, 6u) << "less than a step emits nothing";
}

TEST_F(ParticleMotion, EvolveCullsWithoutTheEmitterScale) {
    SetView(2.0f, 2.0f, 0.0f, 0.0f);
    const std::int32_t offScreen = Idle();
    VELT_PARTICLE_EMITTER_SetPosition1(offScreen, Bits(-5000.0f), Bits(100.0f));
    // Both references are read after more emitters have been made and evolved, so they rely on the
    // particles staying at the same address.
    Particle& still = Place(offScreen, 10.0f, {0, 0});
    // At x 500 the frame step (scale 2: 1000) culls, Evolve (500) does not.
    const std::int32_t unscaled = Idle();
    VELT_PARTICLE_EMITTER_SetPosition1(unscaled, Bits(500.0f), Bits(100.0f));
    Particle& moved = Place(unscaled, 10.0f, {0, 0});

    VELT_PARTICLE_EMITTER_Evolve(offScreen, Bits(1.0f));
    VELT_PARTICLE_EMITTER_Evolve(unscaled, Bits(1.0f));
    EXPECT_EQ(still.TimeLeft, 10.0f);
    EXPECT_LT(moved.TimeLeft, 10.0f);
    EXPECT_TRUE(IsEmitterOffScreen(&E(unscaled), true));

    // With this set, being off screen no longer holds the emitter back, and the particle that kept
    // its full 10 seconds now ages.
    VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(offScreen, 1);
    VELT_PARTICLE_EMITTER_Evolve(offScreen, Bits(1.0f));
    EXPECT_LT(still.TimeLeft, 10.0f);
}

TEST_F(ParticleMotion, EvolveOfAnAbsurdTimeEnds) {
    const std::int32_t h = Idle(16);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(100.0f), Bits(100.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(1.0e9f));
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(1.0e30f));
    // Taking 0.1 from 1.0e30 or from infinity changes nothing, so a loop that only counts the time
    // down would never end. A NaN fails every ordered comparison. Returning at all is the main
    // thing tested here; the emission rate also pushes against the capacity of 16.
    for (float seconds : {1.0e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        VELT_PARTICLE_EMITTER_Evolve(h, Bits(seconds));
    }
    EXPECT_LE(E(h).LiveCount, 16u);
}

}  // namespace
