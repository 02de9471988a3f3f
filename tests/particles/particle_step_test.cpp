// The particle step (ageing, interpolation, turning, moving, the quads it
// writes) and Evolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "particles/emitter_fixture.h"
#include "particles/particle_step_wide.h"
#include "particles/sine_cosine.h"
#include "support/random.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;
using pgfx::testing::Bits;
using pgfx::testing::EmitterFixture;

// Steps particles that the tests place by hand in emitters that are never started, then checks two
// outputs: the particles read back from the store, and the vertices read back from the particle
// buffer. UpdateParticles ages, turns, moves and draws but leaves the dead in their slots, while
// RemoveDeadAndUpdateParticles frees them first. ReferenceEmitter repeats the same sums one
// particle at a time, and StepLanes runs both side by side, with four lanes and with eight,
// comparing bits. The last tests cover Evolve, which steps the store by tenths of a second and
// leaves no quads behind.
class ParticleMotion : public EmitterFixture {
protected:
    // An emitter that is not running, with nothing of its own to emit.
    std::int32_t Idle(std::int32_t capacity = 8) { return VELT_PARTICLE_EMITTER_Create(capacity); }

    // Fills the whole buffer with a byte pattern, so that a vertex field the step fails to write
    // differs from the expected value instead of passing on old contents. It must run before the
    // step, as it destroys the quads already there. A failed lock ends only this helper, not the
    // calling test.
    static void Scribble(ParticleBuffer* buffer) {
        void* data = nullptr;
        ASSERT_EQ(buffer->VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
        std::memset(data, 0xA5, static_cast<std::size_t>(buffer->Capacity) * kQuadBytes);
        buffer->VertexBuffer->Unlock();
    }

    // Returns a copy of one quad's four corners, in the order top left, top right, bottom left,
    // bottom right. The index must be below the buffer's capacity; it is not checked against
    // QuadCount, so a quad past that count holds whatever the buffer last held.
    static std::vector<QuadVertex> Quad(std::int32_t handle, std::uint32_t quad) {
        const std::vector<QuadVertex> all = BufferVertices(E(handle).Buffer);
        return {all.begin() + 4 * quad, all.begin() + 4 * quad + 4};
    }
};

// With a life of 2 and steps of 0.5 the time left runs 1.5, 1, 0.5, 0, so the age fraction t is
// 0.25, 0.5 and 0.75 while the particle is drawn. All of these are exact in binary, which is why
// the widths can be compared for equality.
TEST_F(ParticleMotion, ALifeOfTwoAtHalfSecondStepsIsDrawnThreeTimes) {
    const std::int32_t h = Idle();
    Particle p = Fresh(2.0f, {0, 0});
    p.EndWidth = 4.0f;
    Place(h, p);
    std::vector<float> widths;
    for (int step = 0; step < 3; ++step) {
        UpdateParticles(&E(h), 0.5f);
        ASSERT_EQ(E(h).Buffer->QuadCount, 1u);
        widths.push_back(Quad(h, 0)[1].x - Quad(h, 0)[0].x);  // EndWidth x t
    }
    EXPECT_EQ(widths, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // The fourth step brings the time left to exactly 0. Only a time strictly above 0 is drawn, so
    // the quad count drops to 0, yet the particle can still be read from slot 0 because this call
    // does not free it.
    UpdateParticles(&E(h), 0.5f);
    EXPECT_EQ(Read(h, 0).TimeLeft, 0.0f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 0u);
}

TEST_F(ParticleMotion, VertexColourByBlendMode) {
    struct Case {
        std::int32_t blendMode;
        std::uint32_t colour;
    };
    // At t = 0.5 the alpha is 127.5, cut to 127 or 0x7F. Modes 0 and 1 put it in the top byte and
    // keep red at 255. Mode 2 multiplies it into the colour instead, 255 x 127.5 / 255 = 127.5, so
    // red becomes 0x7F and the top byte is always 0xFF.
    const Case cases[] = {{0, 0x7FFF0000u}, {1, 0x7FFF0000u}, {2, 0xFF7F0000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blendMode);
        const std::int32_t h = Idle();
        VELT_PARTICLE_EMITTER_SetBlendMode(h, c.blendMode);
        Particle p = Fresh(2.0f, {0, 0});
        p.StartColour = {255, 0, 0, 255};
        p.EndColour = {255, 0, 0, 0};
        Place(h, p);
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
    // The scroll is added before the scale is applied. For the left edge of the scrolled case, 10
    // - 2 + 5 = 13, times 2 is 26; for its top edge, 20 - 1 - 3 = 16, times 2 is 32. Scaling first
    // would give 21 and 35.
    const Case cases[] = {
        {"scale 2", 2, 0, 0, {16, 24, 16, 24}, {38, 38, 42, 42}},
        {"scale 2, scrolled", 2, 5, -3, {26, 34, 26, 34}, {32, 32, 36, 36}},
        {"scale 1", 1, 0, 0, {8, 12, 8, 12}, {19, 19, 21, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetView(c.sx, c.sx, c.scrollX, c.scrollY);
        const std::int32_t h = Idle();
        Particle p = Fresh(10.0f, {10, 20});
        p.StartWidth = 4.0f;
        p.StartHeight = 2.0f;
        Place(h, p);
        // A step of 0 s keeps t at 0, so the start sizes are drawn at the very position the
        // particle was placed.
        UpdateParticles(&E(h), 0.0f);
        const std::vector<QuadVertex> v = Quad(h, 0);
        // The array w holds the expected v coordinates; the texture runs from 0 to 1 across and
        // down the quad whatever the scale and scroll.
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

TEST_F(ParticleMotion, LiveQuadsArePackedAndDeadParticlesSkipped) {
    const std::int32_t h = Idle();
    for (float life : {10.0f, 0.0f, 10.0f}) {  // the second is dead at its first step
        // LiveCount grows with each Place, so the particles stand at x = 1, 2 and 3. With a width
        // of 2 their left edges are 0, 1 and 2, which tells from a quad which particle it came
        // from.
        Particle p = Fresh(life, {E(h).LiveCount + 1.0f, 0});
        p.StartWidth = 2.0f;
        Place(h, p);
    }
    UpdateParticles(&E(h), 0.0f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 2u);
    // The left edges 0 and 2 show that the third particle took the second quad: the dead one in
    // the middle left no gap in the buffer, though it still holds its slot.
    EXPECT_EQ(Quad(h, 0)[0].x, 0.0f);
    EXPECT_EQ(Quad(h, 1)[0].x, 2.0f);
}

// Velocity and force add up for the move: x goes by 10 + 2 = 12 and y by 0 - 1 = -1 in one second.
// The turn is about the particle's new centre (112, 99), so the top-left corner lands at (113,
// 97).
TEST_F(ParticleMotion, ForceDriftsAndRotationTurnsClockwise) {
    const std::int32_t h = Idle();
    VELT_PARTICLE_EMITTER_SetForce(h, Bits(2.0f), Bits(-1.0f));
    Particle p = Fresh(100.0f, {100, 100});
    p.StartVelocity = p.EndVelocity = {10, 0};
    p.RotationSpeed = std::numbers::pi_v<float> / 2;
    p.StartWidth = p.EndWidth = 4.0f;
    p.StartHeight = p.EndHeight = 2.0f;
    Place(h, p);
    UpdateParticles(&E(h), 1.0f);
    EXPECT_EQ(Read(h, 0).Position.x, 112.0f);
    EXPECT_EQ(Read(h, 0).Position.y, 99.0f);
    // A quarter turn takes the top-left corner (-2, -1) to (1, -2).
    const std::vector<QuadVertex> v = Quad(h, 0);
    // These need a tolerance because pi / 2 is rounded in single precision, so its cosine need not
    // come out as exactly 0. The positions above involve no sine and are compared exactly.
    EXPECT_NEAR(v[0].x, 113.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 97.0f, 1e-4f);
    EXPECT_NEAR(v[3].x, 111.0f, 1e-4f);
    EXPECT_NEAR(v[3].y, 101.0f, 1e-4f);
    // The second step moves by 12 again, to 124. Had the first step stored the force in the
    // velocity, this one would move by 14 and end at 126.
    UpdateParticles(&E(h), 1.0f);
    EXPECT_EQ(Read(h, 0).Position.x, 124.0f) << "the force is not added into the velocity";
}

// The step computes Lerp's cases four lanes at a time; at every age fraction
// the size, colour and velocity it uses must still be what Lerp gives, the
// ends and outside values included. With no turn, scale 1 and the particle
// at the origin, the corners show the size exactly and the move shows the
// velocity.
TEST_F(ParticleMotion, InterpolationAgreesWithLerpAtEveryAge) {
    struct Case {
        float life, timeLeft, dt;
    };
    // The fractions come from the time left after ageing. A life of 2 with 3 s left, stepped by
    // 0.5, gives (2 - 2.5) / 2 = -0.25; a life of -1 with 5 s left gives (-1 - 4.5) / -1 = 5.5. At
    // 1e8 neighbouring floats are 8 apart, so taking 1 away changes nothing and t is exactly 1.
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
        Particle p = Fresh(c.life, {0, 0});
        p.TimeLeft = c.timeLeft;
        p.StartVelocity = {0.1f, -3.3f};
        p.EndVelocity = {0.3f, 7.1f};
        p.StartWidth = 0.1f;
        p.EndWidth = 0.3f;
        p.StartHeight = 5.0f;
        p.EndHeight = 1.0f;
        p.StartColour = {255, 10, 33.3f, 200};
        p.EndColour = {0, 250, 66.6f, 1};
        Place(h, p);
        UpdateParticles(&E(h), c.dt);
        const Particle after = Read(h, 0);
        // Worked out from the stored values after the step, in the same form as the step's own
        // fraction, so that both round alike and the results can be compared exactly.
        const float t = (after.Life - after.TimeLeft) / after.Life;
        EXPECT_EQ(after.Position.x, Lerp(0.1f, 0.3f, t) * c.dt);
        EXPECT_EQ(after.Position.y, Lerp(-3.3f, 7.1f, t) * c.dt);
        const float width = Lerp(0.1f, 0.3f, t), height = Lerp(5.0f, 1.0f, t);
        const std::vector<QuadVertex> v = Quad(h, 0);
        EXPECT_EQ(v[0].x, after.Position.x + -width / 2.0f);
        // The right edge is written as the left edge plus the width, not as half the width,
        // because the two can differ in the last bit. The same holds for the bottom edge.
        EXPECT_EQ(v[3].x, after.Position.x + (-width / 2.0f + width));
        EXPECT_EQ(v[0].y, after.Position.y + -height / 2.0f);
        EXPECT_EQ(v[3].y, after.Position.y + (-height / 2.0f + height));
        // Cuts the fraction off and keeps the low byte, so a value outside 0 to 255 wraps round
        // instead of being clamped. Going through a signed integer first matters: converting a
        // negative float straight to unsigned is undefined.
        const auto channel = [&](float a, float b) {
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(Lerp(a, b, t))) & 255u;
        };
        EXPECT_EQ(v[0].diffuse, channel(200.0f, 1.0f) << 24 | channel(255.0f, 0.0f) << 16 | channel(10.0f, 250.0f) << 8 |
                                    channel(33.3f, 66.6f));
    }
}

// The frame removes dead particles and steps the rest in one pass; that
// must give exactly what the two operations give one after the other.
TEST_F(ParticleMotion, TheFramePassEqualsRemovalThenStep) {
    ResetRandom(99);
    // Forty particles, some dead, some dying in the step; or one dead
    // particle, which the removal takes away, leaving nothing to lock for.
    auto fill = [](std::int32_t h, bool oneDead) {
        // Restarting the sequence on each call gives both emitters the same forty particles, so
        // any difference afterwards comes from the step and not from the input.
        ResetRandom(99);
        for (int i = 0; i < (oneDead ? 1 : 40); ++i) {
            const float r = NextRandomFraction();
            Particle p = Fresh(1.0f + r, {r * 100, 50 - r * 30});
            // A draw below 0.15 leaves exactly 0 s, one from 0.15 up to 0.3 a negative time; both
            // count as dead. Above 0.8 the particle has 0.05 s left, which the 0.1 s step uses up,
            // so it is aged but not drawn and still counts as live afterwards.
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
            Place(h, p);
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
        // Slots are compared pairwise, so the one pass must also leave the survivors in the same
        // order as the separate removal, not merely keep the same set.
        for (std::uint32_t slot = 0; slot < a.LiveCount; ++slot) {
            const Particle pa = Read(twoPass, slot), pb = Read(onePass, slot);
            EXPECT_EQ(std::memcmp(&pa, &pb, sizeof(Particle)), 0) << "slot " << slot;
        }
        ASSERT_EQ(a.Buffer->QuadCount, b.Buffer->QuadCount);
        const auto va = BufferVertices(a.Buffer), vb = BufferVertices(b.Buffer);
        // Only the drawn quads are compared. The rest of each buffer is not written by the step,
        // so its contents say nothing.
        EXPECT_EQ(std::memcmp(va.data(), vb.data(), 4 * a.Buffer->QuadCount * sizeof(QuadVertex)), 0);
        EXPECT_EQ(twoPassLog.size(), onePassLog.size()) << "locks exactly when particles remain";
        if (oneDead) {
            EXPECT_EQ(b.LiveCount, 0u);
            // When the removal empties the emitter there is nothing to draw, and the device must
            // not be called at all.
            EXPECT_TRUE(onePassLog.empty());
        } else {
            EXPECT_GT(b.Buffer->QuadCount, 0u);
        }
        VELT_PARTICLE_EMITTER_Release(twoPass);
        VELT_PARTICLE_EMITTER_Release(onePass);
    }
}

// The particles one at a time, straight from the formulas, for the step to
// be compared with bit for bit: the step works on four at a time, and must
// give the same whatever lanes the particles share, dead ones, dying ones,
// unturned ones and a partly filled last block among them.
struct ReferenceEmitter {
    // Kept in the emitter's slot order, since the test compares the two lists index by index.
    std::vector<Particle> particles;
    Point2 force;
    bool premultiplied, alignToVelocity;
    float sx, sy, scrollX, scrollY;

    // A hole is filled with the last particle, so the order changes as it would not if the list
    // were shifted down. The time left must be strictly above 0 to be kept, which also drops a
    // NaN.
    void RemoveDead() {
        for (std::size_t i = 0; i < particles.size(); ++i) {
            if (particles[i].TimeLeft > 0.0f) continue;
            particles[i] = particles.back();
            particles.pop_back();
        }
    }

    // Ages, turns and moves the particles in place and returns four vertices for each one drawn.
    // The order counts: the fraction uses the time after ageing, and the corners use the new angle
    // and the new position.
    std::vector<QuadVertex> Step(float dt) {
        std::vector<QuadVertex> quads;
        for (Particle& p : particles) {
            p.TimeLeft -= dt;
            // A particle that dies here keeps its lowered time but is neither turned nor moved,
            // and it adds no vertices. It stays in the list until a later removal.
            if (!(p.TimeLeft > 0.0f)) continue;
            // A life of 0 with time still left divides a negative number by 0, which gives minus
            // infinity. Lerp then takes its case for fractions below 0.
            const float t = (p.Life - p.TimeLeft) / p.Life;
            const float vx = Lerp(p.StartVelocity.x, p.EndVelocity.x, t);
            const float vy = Lerp(p.StartVelocity.y, p.EndVelocity.y, t);
            if (alignToVelocity) {
                // Taking x before y measures the direction from the positive y axis, and the force
                // counts as part of the motion. The angle is replaced on each step, not added to.
                // The factor of 10 leaves the direction as it is but takes part in the rounding,
                // and the result is compared bit for bit.
                p.Angle = 3.141592654f - std::atan2(10.0f * (vx + force.x), 10.0f * (vy + force.y));
            } else {
                p.Angle += p.RotationSpeed * dt;
            }
            const float w = Lerp(p.StartWidth, p.EndWidth, t), h = Lerp(p.StartHeight, p.EndHeight, t);
            float r = Lerp(p.StartColour.R, p.EndColour.R, t), g = Lerp(p.StartColour.G, p.EndColour.G, t);
            float b = Lerp(p.StartColour.B, p.EndColour.B, t), a = Lerp(p.StartColour.A, p.EndColour.A, t);
            auto byte = [](float v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 255u; };
            std::uint32_t colour;
            if (premultiplied) {
                const float alpha = a / 255.0f;
                colour = 255u << 24 | byte(r * alpha) << 16 | byte(g * alpha) << 8 | byte(b * alpha);
            } else {
                colour = byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
            }
            // The force is added to the velocity anew for each step and never written back to the
            // particle.
            p.Position.x += (vx + force.x) * dt;
            p.Position.y += (vy + force.y) * dt;
            float cx[4] = {-w / 2.0f, -w / 2.0f + w, -w / 2.0f, -w / 2.0f + w};
            float cy[4] = {-h / 2.0f, -h / 2.0f, -h / 2.0f + h, -h / 2.0f + h};
            if (p.Angle != 0.0f) {
                float sine, cosine;
                SineCosine(p.Angle, sine, cosine);
                for (int c = 0; c < 4; ++c) {
                    const float x = cx[c], y = cy[c];
                    cx[c] = x * cosine - y * sine;
                    cy[c] = x * sine + y * cosine;
                }
            }
            // The texture coordinates are left at 0 here, because the test compares only the bytes
            // before them with this list and checks u and v on their own.
            for (int c = 0; c < 4; ++c) {
                quads.push_back({(p.Position.x + cx[c] + scrollX) * sx, (p.Position.y + cy[c] + scrollY) * sy, 0.0f,
                                 1.0f, colour, 0.0f, 0.0f});
            }
        }
        return quads;
    }
};

// The step against the reference, four lanes at a time and eight (the
// parameter: eight lanes).
class StepLanes : public ParticleMotion, public ::testing::WithParamInterface<bool> {
protected:
    // The choice of lanes outlives a single test, so the eight-lane step is asked for again here,
    // also after a failed or skipped run. Otherwise the four-lane run would decide what later
    // tests use.
    void TearDown() override {
        SetWideParticleStep(true);
        ParticleMotion::TearDown();
    }
};

TEST_P(StepLanes, TheStepGivesTheBitsOfOneParticleAtATime) {
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Case {
        std::uint32_t count;
        std::int32_t blendMode;
        bool alignToVelocity;
        bool ordinary;  // every particle alive, turned and amid its life: whole blocks of the usual kind
        // In an ordinary case, a particle dead before the step and one that
        // is not turned, each spoiling its block (kNone for neither).
        std::uint32_t deadSlot = kNone, flatSlot = kNone;
    };
    // The counts vary how the last block is filled. 13 particles leave one over in blocks of four
    // and five in blocks of eight, 40 fill both exactly, and 44 fill eleven blocks of four but
    // leave half a block of eight. In the last two cases the dead particle is freed first, so 43
    // are stepped.
    const Case cases[] = {{1, 0, false, false},     {3, 2, false, false},     {4, 0, false, false},
                          {5, 1, true, false},      {13, 2, false, false},    {40, 0, false, false},
                          {40, 2, true, false},     {40, 1, false, true},     {44, 0, false, true, 6, 13},
                          {44, 1, false, true, 30, 21}};
    const bool wide = GetParam();
    // The call returns the setting really in force. It differs from the request when eight lanes
    // are asked for and cannot run, and then the test is skipped rather than run on four lanes
    // under the wrong name.
    if (SetWideParticleStep(wide) != wide) {
        GTEST_SKIP() << "this processor has no AVX2: the eight-lane step cannot run here";
    }
    // Set once before the cases, so each case draws different particles, while the four-lane and
    // the eight-lane run get the same ones.
    ResetRandom(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " particles, blend mode " << c.blendMode << ", "
                                          << (wide ? "eight" : "four") << " lanes");
        // Two different scales and two different scroll values, so that swapping x and y anywhere
        // shows up in the vertices.
        SetView(2.0f, 1.5f, 3.25f, -7.5f);
        const std::int32_t h = Idle(static_cast<std::int32_t>(c.count));
        VELT_PARTICLE_EMITTER_SetBlendMode(h, c.blendMode);
        VELT_PARTICLE_EMITTER_SetUseVelocityParticles(h, c.alignToVelocity ? 1 : 0);
        VELT_PARTICLE_EMITTER_SetForce(h, Bits(1.5f), Bits(-2.25f));
        // The values are given by position, so they must follow the order of the members: no
        // particles yet, the force, the two flags, then the scale and scroll set above.
        ReferenceEmitter want{{}, {1.5f, -2.25f}, c.blendMode == kBlendDarken, c.alignToVelocity, 2.0f, 1.5f, 3.25f, -7.5f};
        // A buffer whose contents did not survive: the step writes every byte
        // of a quad it draws, the texture coordinates included.
        Scribble(E(h).Buffer);
        auto draw = [](float lo, float hi) { return lo + NextRandomFraction() * (hi - lo); };
        for (std::uint32_t i = 0; i < c.count; ++i) {
            Particle p = Fresh(draw(0.05f, 3.0f), {draw(-50, 400), draw(-50, 300)});
            const float kind = c.ordinary ? 1.0f : NextRandomFraction();
            // About a tenth start dead, half of them at exactly 0 and half below it. A time left
            // of 0.1 lasts through the steps of 0 and 0.05 s and runs out in the one of 0.25 s. An
            // ordinary case has a kind of 1 and so falls through to the last branch.
            if (kind < 0.1f) p.TimeLeft = kind < 0.05f ? 0.0f : -1.0f;  // dead before the step
            else if (kind < 0.2f) p.TimeLeft = 0.1f;                    // dies in the first steps
            else if (kind < 0.25f) p.Life = 0.0f;                      // never alive
            else p.TimeLeft = draw(0.1f, p.Life);
            p.StartColour = {draw(0, 255), draw(0, 255), draw(0, 255), draw(0, 255)};
            p.EndColour = {draw(0, 255), draw(0, 255), draw(0, 255), draw(0, 255)};
            p.StartVelocity = {draw(-30, 30), draw(-30, 30)};
            p.EndVelocity = {draw(-30, 30), draw(-30, 30)};
            p.StartWidth = draw(1, 20);
            p.EndWidth = draw(1, 40);
            p.StartHeight = draw(1, 20);
            p.EndHeight = draw(1, 40);
            // Unturned particles, slow and fast turns, an angle grown large
            // over a long life, and one past the reduction of the sine.
            const float turn = c.ordinary ? 0.5f + 0.5f * NextRandomFraction() : NextRandomFraction();
            // Below 0.15 a particle has neither angle nor turning speed and stays flat. From 0.15
            // up to 0.2 it starts flat but turns, so it changes from one kind to the other after
            // the step of 0 s. In an ordinary case the draw is at least 0.5, which leaves only the
            // usual angles.
            p.Angle = turn < 0.2f ? 0.0f : turn < 0.25f ? 5000.0f + turn : turn < 0.27f ? 3.0e6f : draw(-7, 7);
            p.RotationSpeed = turn < 0.15f ? 0.0f : draw(-20, 20);
            if (i == c.deadSlot) p.TimeLeft = 0.0f;
            if (i == c.flatSlot) p.Angle = p.RotationSpeed = 0.0f;
            Place(h, p);
            want.particles.push_back(p);
        }
        // The three steps run on the same particles one after the other, so a wrong bit in an
        // early step carries into the later ones. What dies in one step is freed at the start of
        // the next.
        for (float dt : {0.0f, 0.05f, 0.25f}) {
            SCOPED_TRACE(dt);
            RemoveDeadAndUpdateParticles(&E(h), dt);
            want.RemoveDead();
            const std::vector<QuadVertex> quads = want.Step(dt);
            // This has to stop the test when it fails, as the loop below uses the emitter's count
            // to index the reference list.
            ASSERT_EQ(E(h).LiveCount, want.particles.size());
            for (std::uint32_t slot = 0; slot < E(h).LiveCount; ++slot) {
                const Particle got = Read(h, slot);
                // Comparing bytes is stricter than comparing floats: 0 and -0 count as different,
                // and a NaN matches only the same NaN.
                EXPECT_EQ(std::memcmp(&got, &want.particles[slot], sizeof(Particle)), 0) << "slot " << slot;
            }
            ASSERT_EQ(E(h).Buffer->QuadCount * 4, quads.size());
            const std::vector<QuadVertex> v = BufferVertices(E(h).Buffer);
            for (std::size_t i = 0; i < quads.size(); ++i) {
                // The bytes before u are the position, z, rhw and the colour. The coordinates then
                // follow from the corner number: i % 2 gives 0, 1, 0, 1 for u, and i % 4 / 2 gives
                // 0, 0, 1, 1 for v.
                EXPECT_EQ(std::memcmp(&v[i], &quads[i], offsetof(QuadVertex, u)), 0) << "vertex " << i;
                EXPECT_EQ(v[i].u, static_cast<float>(i % 2)) << "vertex " << i;
                EXPECT_EQ(v[i].v, static_cast<float>(i % 4 / 2)) << "vertex " << i;
            }
        }
        VELT_PARTICLE_EMITTER_Release(h);
    }
}

INSTANTIATE_TEST_SUITE_P(ParticleMotion, StepLanes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "EightLanes" : "FourLanes";
                         });

TEST_F(ParticleMotion, VelocityParticlesFaceTheWayTheyMove) {
    struct Case {
        Point2 velocity, force;
        float angle;
    };
    // The angle is pi less atan2(x, y) of the motion. Moving along positive y gives pi - 0, along
    // positive x pi - pi / 2, and the last case, at rest but pushed towards negative x, gives pi +
    // pi / 2, which shows that the force alone can set the direction.
    const Case cases[] = {
        {{0, 10}, {0, 0}, std::numbers::pi_v<float>},
        {{10, 0}, {0, 0}, std::numbers::pi_v<float> / 2},
        {{0, 0}, {-5, 0}, 3 * std::numbers::pi_v<float> / 2},
    };
    for (const Case& c : cases) {
        const std::int32_t h = Idle();
        VELT_PARTICLE_EMITTER_SetUseVelocityParticles(h, 1);
        VELT_PARTICLE_EMITTER_SetForce(h, Bits(c.force.x), Bits(c.force.y));
        Particle p = Fresh(10.0f, {0, 0});
        p.StartVelocity = p.EndVelocity = c.velocity;
        p.RotationSpeed = 100.0f;  // ignored
        Place(h, p);
        UpdateParticles(&E(h), 0.1f);
        EXPECT_NEAR(Read(h, 0).Angle, c.angle, 1e-6f);
    }
}

// The time left grows to 2.5, so t = (2 - 2.5) / 2 = -0.25. Start and end values are equal, so
// clamping t or extrapolating would both still give a width of 4; the result 0 shows that a
// negative fraction has its own case.
TEST_F(ParticleMotion, ANegativeFrameTimeZeroesTheInterpolatedValues) {
    const std::int32_t h = Idle();
    Particle p = Fresh(2.0f, {50, 50});
    p.StartVelocity = p.EndVelocity = {10, 10};
    p.StartWidth = p.EndWidth = 4.0f;
    p.StartColour = p.EndColour = {255, 255, 255, 255};
    Place(h, p);
    UpdateParticles(&E(h), -0.5f);
    const Particle after = Read(h, 0);
    EXPECT_EQ(after.TimeLeft, 2.5f);
    EXPECT_EQ(after.Position.x, 50.0f) << "no velocity";
    EXPECT_EQ(Quad(h, 0)[0].x, 50.0f) << "no width";
    EXPECT_EQ(Quad(h, 0)[3].x, 50.0f);
    EXPECT_EQ(Quad(h, 0)[0].diffuse, 0u);
}

TEST_F(ParticleMotion, AnEmptyEmitterDoesNotLockItsBuffer) {
    const std::int32_t h = Idle();
    // A count left from an earlier frame. It must be cleared even though the buffer is not
    // touched, or the old quads would still be counted for drawing.
    E(h).Buffer->QuadCount = 5;
    const std::vector<std::string> log = LogOf([&] { UpdateParticles(&E(h), 0.1f); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(E(h).Buffer->QuadCount, 0u);
}

TEST_F(ParticleMotion, AFailedLockDrawsNothingButTheParticlesStillMove) {
    const std::int32_t h = Idle();
    Particle p = Fresh(10.0f, {0, 0});
    p.StartVelocity = p.EndVelocity = {4, 0};
    Place(h, p);
    // Makes one lock fail. The particle must still age by 0.5 s and move by 4 x 0.5 = 2, and the
    // second step, whose lock works, draws it again.
    device->Faults().failVertexBufferLocks = 1;
    UpdateParticles(&E(h), 0.5f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 0u);
    EXPECT_EQ(Read(h, 0).TimeLeft, 9.5f);
    EXPECT_EQ(Read(h, 0).Position.x, 2.0f);
    UpdateParticles(&E(h), 0.5f);
    EXPECT_EQ(E(h).Buffer->QuadCount, 1u);
}

TEST_F(ParticleMotion, EvolveRunsWholeStepsOfATenthWhileTimeIsLeft) {
    struct Case {
        float seconds;
        int steps;
    };
    // 0.5 s takes six steps, not five: subtracting a rounded 0.1 five times leaves a tiny rest
    // above 0, which costs one more whole step. Any positive time, however short, takes at least
    // one.
    const Case cases[] = {{0.5f, 6}, {0.05f, 1}, {0.0f, 0}, {-1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::int32_t h = Idle();
        Particle p = Fresh(100.0f, {0, 0});
        p.StartVelocity = p.EndVelocity = {10, 0};
        p.RotationSpeed = 1.0f;
        Place(h, p);
        // A mark to see whether Evolve touched the count: one step or more clears it, while a time
        // without a step leaves it at 1.
        E(h).Buffer->QuadCount = 1;
        VELT_PARTICLE_EMITTER_Evolve(h, Bits(c.seconds));
        const Particle after = Read(h, 0);
        EXPECT_NEAR(after.TimeLeft, 100.0f - 0.1f * c.steps, 1e-4f);
        EXPECT_NEAR(after.Position.x, 1.0f * c.steps, 1e-4f);
        EXPECT_NEAR(after.Angle, 0.1f * c.steps, 1e-5f);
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
    // next step, so the six steps emit twice, three times: in the second,
    // fourth and sixth step, which have aged them by 0.5, 0.3 and 0.1 s.
    VELT_PARTICLE_EMITTER_Evolve(h, Bits(0.5f));
    ASSERT_EQ(E(h).LiveCount, 6u);
    std::vector<float> ages;
    for (std::uint32_t slot = 0; slot < 6; ++slot) ages.push_back(10.0f - Read(h, slot).TimeLeft);
    // Sorted because the test is about when the particles were born, not which slot each one took.
    std::sort(ages.begin(), ages.end());
    const float expected[] = {0.1f, 0.1f, 0.3f, 0.3f, 0.5f, 0.5f};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(ages[i], expected[i], 1e-4f) << "particle " << i;
    // Evolve emits although the emitter was never started, and it leaves the emitter stopped with
    // its own emission count and time still at 0.
    EXPECT_EQ(E(h).EmissionCount, 0u);
    EXPECT_EQ(E(h).EmissionTime, 0.0f);
    EXPECT_EQ(E(h).Running, 0);

    // 0.05 s holds no whole step of 0.1 s, so no emissions are spread, though the particles
    // already there still age by one step.
    VELT_PARTICLE_EMITTER_Evolve(h, Bits(0.05f));
    EXPECT_EQ(E(h).LiveCount, 6u) << "less than a step emits nothing";
}

TEST_F(ParticleMotion, EvolveCullsWithoutTheEmitterScale) {
    SetView(2.0f, 2.0f, 0.0f, 0.0f);
    const std::int32_t offScreen = Idle();
    VELT_PARTICLE_EMITTER_SetPosition1(offScreen, Bits(-5000.0f), Bits(100.0f));
    Place(offScreen, 10.0f, {0, 0});
    // At x 500 the frame step (scale 2: 1000) culls, Evolve (500) does not.
    const std::int32_t unscaled = Idle();
    VELT_PARTICLE_EMITTER_SetPosition1(unscaled, Bits(500.0f), Bits(100.0f));
    Place(unscaled, 10.0f, {0, 0});

    VELT_PARTICLE_EMITTER_Evolve(offScreen, Bits(1.0f));
    VELT_PARTICLE_EMITTER_Evolve(unscaled, Bits(1.0f));
    // An emitter culled by Evolve does not even age its particles; the time left is unchanged to
    // the bit.
    EXPECT_EQ(Read(offScreen, 0).TimeLeft, 10.0f);
    EXPECT_LT(Read(unscaled, 0).TimeLeft, 10.0f);
    EXPECT_TRUE(IsEmitterOffScreen(&E(unscaled), true));

    // With this flag set the same emitter, still far outside the cull rectangle, is stepped all
    // the same.
    VELT_PARTICLE_EMITTER_SetProcessWhenOffScreen(offScreen, 1);
    VELT_PARTICLE_EMITTER_Evolve(offScreen, Bits(1.0f));
    EXPECT_LT(Read(offScreen, 0).TimeLeft, 10.0f);
}

// The main check is that the calls return at all. Rate times time goes beyond the range of a float
// here, and with lives of 1e9 s no particle dies to make room, so the capacity of 16 has to limit
// what is emitted.
TEST_F(ParticleMotion, EvolveOfAnAbsurdTimeEnds) {
    const std::int32_t h = Idle(16);
    VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(100.0f), Bits(100.0f));
    VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(1.0e9f));
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(1.0e30f));
    for (float seconds : {1.0e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        VELT_PARTICLE_EMITTER_Evolve(h, Bits(seconds));
    }
    EXPECT_LE(E(h).LiveCount, 16u);
}

}  // namespace
