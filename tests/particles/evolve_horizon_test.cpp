// Evolve against its rule: a time up to the emitter's horizon (its longest
// particle life, kept between 60 s and 600 s, and kept to the steps that a
// bounded amount of work allows) runs step by step, its emissions spread
// over the steps; a longer time skips its start, so that it ends as the
// horizon alone would have, whatever it is asked, and never runs more than
// the horizon's steps.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "particles/emitter_fixture.h"
#include "support/random.h"

namespace pgfx::testing {
namespace {

using namespace pgfx::script;

// Evolve's rule for a time within the horizon, as the manual and the design
// state it, written as a schedule: how many emissions each 0.1 s step makes.
// The time counts down by 0.1 in single precision while it is above 0, one
// step each time (so 0.5 s takes six steps, the last on a small rest). The
// emissions due over the whole time, trunc(rate x time), are spread evenly
// over its whole steps, trunc(time / 0.1): each step adds that share to a
// carry, and a carry strictly above 1 is emitted, its whole part at once.
// For ordinary times and rates only: a positive finite time, a rate of 0
// or more whose count fits.
std::vector<std::uint32_t> EmissionsPerStep(float rate, float seconds) {
    const float step = 0.1f;
    const auto wholeSteps = static_cast<std::uint32_t>(seconds / step);
    const auto due = static_cast<std::uint32_t>(rate * seconds);
    const float share = wholeSteps == 0 ? 0.0f : static_cast<float>(due) / static_cast<float>(wholeSteps);
    std::vector<std::uint32_t> schedule;
    float carry = 0.0f;
    for (float left = seconds; left > 0.0f; left -= step) {
        carry += share;
        const std::uint32_t now = carry > 1.0f ? static_cast<std::uint32_t>(carry) : 0u;
        carry -= static_cast<float>(now);
        schedule.push_back(now);
    }
    return schedule;
}

// Evolve within the horizon, from its schedule: each step makes its
// emissions, frees the particles that have died, then moves them all on by
// 0.1 s (velocity, force and turn only: no sizes, colours or quads).
void EvolveStepByStep(ParticleEmitter* emitter, float seconds) {
    if (!(seconds > 0.0f)) return;
    for (const std::uint32_t emissions : EmissionsPerStep(emitter->EmittionRate, seconds)) {
        EmitRepeatedly(emitter, emissions);
        RemoveDeadParticles(emitter);
        AdvanceParticles(emitter, 0.1f);
    }
}

// Every value of every live particle, as bits, and the next random number.
std::vector<std::uint32_t> Snapshot(const ParticleEmitter& e) {
    std::vector<std::uint32_t> out{e.LiveCount};
    for (std::uint32_t slot = 0; slot < e.LiveCount; ++slot) {
        const Particle p = ReadParticle(&e, slot);
        const auto* words = reinterpret_cast<const std::uint32_t*>(&p);
        out.insert(out.end(), words, words + sizeof(Particle) / 4);
    }
    out.push_back(static_cast<std::uint32_t>(NextRandom()));
    return out;
}

class EvolveHorizonTest : public EmitterFixture {
protected:
    // A rectangle emitter of `capacity` particles, 40 emissions a second of
    // particles living `life` to `life + deviation` seconds, turning and
    // drifting.
    static std::int32_t Smoke(std::int32_t capacity, float life, float deviation) {
        const std::int32_t h = VELT_PARTICLE_EMITTER_Create(capacity);
        VELT_PARTICLE_EMITTER_SetType(h, kEmitterRectangle);
        VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(100.0f), Bits(100.0f));
        VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(200.0f), Bits(150.0f));
        VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(40.0f));
        VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(life));
        VELT_PARTICLE_EMITTER_SetParticleLife_Deviation(h, Bits(deviation));
        VELT_PARTICLE_EMITTER_SetStartVelocity(h, Bits(-3.0f), Bits(-12.0f));
        VELT_PARTICLE_EMITTER_SetStartVelocity_Deviation(h, Bits(6.0f), Bits(4.0f));
        VELT_PARTICLE_EMITTER_SetRotation_Deviation(h, Bits(90.0f));
        VELT_PARTICLE_EMITTER_SetForce(h, Bits(1.5f), Bits(0.0f));
        return h;
    }
};

// The schedule itself, worked out from the rule apart from any code of the
// plug-in: by hand, and the rounded shares step by step in single precision.
TEST_F(EvolveHorizonTest, TheScheduleSpreadsTheDueEmissionsOverTheSteps) {
    struct Case {
        float rate, seconds;
        std::vector<std::uint32_t> schedule;
    };
    const Case cases[] = {
        // A share of 1: a carry of exactly 1 waits for the next step.
        {10.0f, 0.5f, {0, 2, 0, 2, 0, 2}},
        {5.0f, 1.0f, {0, 0, 1, 0, 1, 0, 1, 0, 1, 0}},  // 4 emissions of the 5 due
        {40.0f, 0.5f, {4, 4, 4, 4, 4, 4}},               // 24: the sixth step has a share too
        // Shares that single precision rounds: 0.3 comes to 1 only just above it.
        {3.0f, 1.0f, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1}},
        {25.0f, 0.3f, {2, 2, 2, 3}},
        {10.0f, 0.05f, {0}},  // no whole step: nothing emitted, one step taken
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmissionsPerStep(c.rate, c.seconds), c.schedule) << c.rate << " a second for " << c.seconds << " s";
    }
}

TEST_F(EvolveHorizonTest, HorizonIsTheLongestParticleLifeKeptBetweenOneAndTenMinutes) {
    struct Case {
        float life, deviation, horizon;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {2.0f, 1.0f, 60.0f},    {59.0f, 2.0f, 61.0f},   {100.0f, -30.0f, 100.0f}, {300.0f, 0.0f, 300.0f},
        {599.0f, 5.0f, 600.0f}, {1.0e30f, 0.0f, 600.0f}, {-5.0f, 0.0f, 60.0f},     {nan, 0.0f, 60.0f},
    };
    for (const Case& c : cases) {
        const std::int32_t h = Smoke(10, c.life, c.deviation);
        EXPECT_EQ(EvolveHorizon(&E(h)), c.horizon) << c.life << " + " << c.deviation;
    }
}

// Up to the horizon, and at it, every particle and the random sequence are
// bit for bit those of the step-by-step run, with particles already there.
TEST_F(EvolveHorizonTest, TimesUpToTheHorizonRunStepByStepAsBefore) {
    struct Case {
        std::int32_t capacity;
        float life, deviation, seconds;
        float rate = 40.0f;
    };
    const Case cases[] = {
        {200, 2.0f, 1.0f, 0.5f},   {200, 2.0f, 1.0f, 59.9f}, {200, 2.0f, 1.0f, 60.0f},
        {50, 2.0f, 1.0f, 60.0f},   {400, 90.0f, 30.0f, 120.0f}, {100, 1000.0f, 0.0f, 600.0f},
        // Shares of exactly 1 and 0.5, where the carry lands on 1.
        {200, 2.0f, 1.0f, 0.5f, 10.0f}, {200, 2.0f, 1.0f, 1.0f, 5.0f}, {200, 2.0f, 1.0f, 30.0f, 10.0f},
        // Full from 225 s on and walked whole by each of 6,000 steps: within the work allowed.
        {9000, 600.0f, 0.0f, 600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "life " << c.life << ", rate " << c.rate << ", Evolve(" << c.seconds << ")");
        const std::int32_t ours = Smoke(c.capacity, c.life, c.deviation);
        const std::int32_t reference = Smoke(c.capacity, c.life, c.deviation);
        for (std::int32_t h : {ours, reference}) {
            VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(c.rate));
            Place(h, 1.5f, {120.0f, 120.0f});
        }

        ResetRandom(77);
        VELT_PARTICLE_EMITTER_Evolve(ours, Bits(c.seconds));
        const std::vector<std::uint32_t> got = Snapshot(E(ours));
        ResetRandom(77);
        EvolveStepByStep(&E(reference), c.seconds);
        EXPECT_EQ(got, Snapshot(E(reference)));
        EXPECT_GT(E(ours).LiveCount, 0u);
    }
}

// Beyond the horizon the start is skipped: particles that could not live
// to the end are gone without taking random numbers, and the emitter ends
// exactly as an empty one evolved by the horizon alone. This holds for any
// longer time, up to the largest float and infinity.
TEST_F(EvolveHorizonTest, LongerTimesEndAsTheHorizonAloneWould) {
    const float times[] = {60.5f, 1.0e4f, 86400.0f, 1.0e6f, 3.0e6f, 1.0e30f, FLT_MAX,
                           std::numeric_limits<float>::infinity()};
    for (float seconds : times) {
        SCOPED_TRACE(::testing::Message() << "Evolve(" << seconds << ")");
        const std::int32_t ours = Smoke(300, 2.0f, 1.0f);
        for (int i = 0; i < 40; ++i) Place(ours, 0.25f + 0.005f * static_cast<float>(i), {110.0f, 130.0f});
        const std::int32_t empty = Smoke(300, 2.0f, 1.0f);

        ResetRandom(5);
        VELT_PARTICLE_EMITTER_Evolve(ours, Bits(seconds));
        const std::vector<std::uint32_t> got = Snapshot(E(ours));
        ResetRandom(5);
        EvolveStepByStep(&E(empty), EvolveHorizon(&E(empty)));
        const std::vector<std::uint32_t> want = Snapshot(E(empty));
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "word " << i;
        VELT_PARTICLE_EMITTER_Release(ours);
        VELT_PARTICLE_EMITTER_Release(empty);
    }
}

// A particle that outlives the skipped part is kept, aged and moved by it.
TEST_F(EvolveHorizonTest, AParticleThatOutlivesTheSkippedPartAgesThroughIt) {
    const std::int32_t h = Smoke(10, 2.0f, 0.0f);
    VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(0.0f));
    Particle p = Fresh(1.0e6f, {0.0f, 100.0f});
    p.StartVelocity = p.EndVelocity = {0.01f, 0.0f};
    Place(h, p);
    VELT_PARTICLE_EMITTER_Evolve(h, Bits(10060.0f));
    ASSERT_EQ(E(h).LiveCount, 1u);
    const Particle after = Read(h, 0);
    EXPECT_NEAR(after.TimeLeft, 1.0e6f - 10060.0f, 20.0f);  // 0.1 s steps round at this size
    EXPECT_NEAR(after.Position.x, (0.01f + 1.5f) * 10060.0f, 2.0f);
}

// NaN, 0 and negative times still only run the visibility test.
TEST_F(EvolveHorizonTest, TimesWithoutAStepChangeNothing) {
    for (float seconds : {0.0f, -1.0f, -FLT_MAX, -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
        const std::int32_t h = Smoke(10, 2.0f, 0.0f);
        Place(h, 1.0f, {120.0f, 120.0f});
        ResetRandom(9);
        VELT_PARTICLE_EMITTER_Evolve(h, Bits(seconds));
        EXPECT_EQ(E(h).LiveCount, 1u) << seconds;
        EXPECT_EQ(Read(h, 0).TimeLeft, 1.0f) << seconds;
        ResetRandom(9);
        const int first = NextRandom();
        ResetRandom(9);
        VELT_PARTICLE_EMITTER_Evolve(h, Bits(seconds));
        EXPECT_EQ(NextRandom(), first) << seconds;
    }
}

// The work bound: a step counts the particles the emitter can hold during
// the call and five for each it can emit in one step, and the horizon is
// kept to the steps that kEvolveWork allows.
TEST_F(EvolveHorizonTest, HorizonIsKeptToTheStepsTheWorkAllows) {
    struct Case {
        const char* what;
        std::int32_t capacity;
        std::uint32_t live;
        float rate, life, seconds;
        std::int32_t perEmission;
        float horizon;
    };
    const Case cases[] = {
        {"ordinary: 9,000 particles, 200 a second", 9000, 9000, 200.0f, 600.0f, 600.0f, 1, 600.0f},
        {"largest, empty and emitting nothing", 2396745, 0, 0.0f, 2.0f, 600.0f, 1, 60.0f},
        {"largest, full", 2396745, 2396745, 0.0f, 600.0f, 600.0f, 1, 25.0f * 0.1f},
        {"largest, filled again at every step", 2396745, 0, 1.0e9f, 0.05f, 600.0f, 1, 4.0f * 0.1f},
        {"largest capacity, a small rate", 2396745, 0, 40.0f, 2.0f, 600.0f, 1, 60.0f},
        {"negative count per emission fills", 200000, 0, 10.0f, 2.0f, 600.0f, -1, 50.0f * 0.1f},
        {"many per emission", 200000, 0, 10.0f, 2.0f, 600.0f, 5000, 266.0f * 0.1f},
        {"a short time emits little", 1000000, 0, 1000.0f, 2.0f, 5.0f, 1, 60.0f},
        {"more work than allowed: one step", 38347922, 38347922, 0.0f, 2.0f, 600.0f, 1, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record alone: the horizon is worked out before any particle is read.
        ParticleEmitter e{};
        e.Capacity = e.MaxParticles = static_cast<std::uint32_t>(c.capacity);
        e.LiveCount = c.live;
        e.EmittionRate = c.rate;
        e.ParticlesPerEmittion = c.perEmission;
        e.ParticleLife = {c.life, 0.0f, c.life};
        EXPECT_EQ(EvolveWorkHorizon(&e, c.seconds), c.horizon);
    }
}

// An emitter whose horizon the work bound shortens ends as an empty one
// evolved by that horizon alone, as any time beyond the horizon does.
TEST_F(EvolveHorizonTest, AnEmitterShortenedByTheWorkBoundEndsAsItsHorizonAloneWould) {
    auto sparks = [] {
        const std::int32_t h = Smoke(200000, 0.2f, 0.1f);
        VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(10000.0f));
        return h;
    };
    const std::int32_t ours = sparks();
    for (int i = 0; i < 40; ++i) Place(ours, 0.25f + 0.005f * static_cast<float>(i), {110.0f, 130.0f});
    const std::int32_t empty = sparks();
    // 200,000 held (600,000 emitted in 60 s) and 1,000 born a step: 205,000
    // a step, 292 steps.
    const float horizon = EvolveWorkHorizon(&E(ours), 60.0f);
    ASSERT_EQ(horizon, 292.0f * 0.1f);

    ResetRandom(11);
    VELT_PARTICLE_EMITTER_Evolve(ours, Bits(60.0f));
    const std::vector<std::uint32_t> got = Snapshot(E(ours));
    ResetRandom(11);
    EvolveStepByStep(&E(empty), horizon);
    EXPECT_EQ(got, Snapshot(E(empty)));
    EXPECT_GT(E(ours).LiveCount, 1000u);
}

}  // namespace
}  // namespace pgfx::testing
