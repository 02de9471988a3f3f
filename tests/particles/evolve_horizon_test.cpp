// Evolve's bound: a time up to the emitter's horizon (its longest particle
// life, kept between 60 s and 600 s) runs exactly as it always did, step by
// step; a longer time skips its start, so that it ends as the horizon alone
// would have, whatever it is asked, and never runs more than the horizon's
// steps.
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

// Evolve as it was before it had a horizon: whole steps of 0.1 s while time
// is left, the emissions of the whole time spread over the steps. The
// oracle for times within the horizon.
void EvolveStepByStep(ParticleEmitter* emitter, float seconds) {
    auto count = [](float value) -> std::uint32_t {
        if (!(value >= 0.0f)) return 0;
        if (value >= 4294967296.0f) return 0xFFFFFFFFu;
        return static_cast<std::uint32_t>(value);
    };
    float timeLeft = seconds;
    const std::uint32_t steps = count(timeLeft / 0.1f);
    const std::uint32_t total = count(emitter->EmittionRate * timeLeft);
    const float share = steps != 0 ? static_cast<float>(total) / static_cast<float>(steps) : 0.0f;
    float carry = 0.0f;
    while (timeLeft > 0.0f) {
        const float next = timeLeft - 0.1f;
        if (next == timeLeft) break;
        timeLeft = next;
        carry += share;
        std::uint32_t emissions = 0;
        if (carry > 1.0f) {
            emissions = count(carry);
            carry -= static_cast<float>(emissions);
        }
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
    };
    const Case cases[] = {
        {200, 2.0f, 1.0f, 0.5f},   {200, 2.0f, 1.0f, 59.9f}, {200, 2.0f, 1.0f, 60.0f},
        {50, 2.0f, 1.0f, 60.0f},   {400, 90.0f, 30.0f, 120.0f}, {100, 1000.0f, 0.0f, 600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "life " << c.life << ", Evolve(" << c.seconds << ")");
        const std::int32_t ours = Smoke(c.capacity, c.life, c.deviation);
        const std::int32_t reference = Smoke(c.capacity, c.life, c.deviation);
        for (std::int32_t h : {ours, reference}) Place(h, 1.5f, {120.0f, 120.0f});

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

}  // namespace
}  // namespace pgfx::testing
