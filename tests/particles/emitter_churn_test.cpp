// Emitters created, cloned, set up and released at random while frames run:
// every handle keeps naming its own emitter until it ends, and never again
// afterwards, and the emitter and buffer lists stay in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "particles/emitter_fixture.h"

namespace {

using namespace pgfx;
using namespace pgfx::script;
using pgfx::testing::Bits;
using pgfx::testing::EmitterFixture;

// Runs 3000 random rounds of script calls and frames and, after each one, compares the emitter
// system with two plain lists kept by the test. One list holds the handles that should still be
// live, the other those that have ended; a handle moves from the first to the second and never
// back. A frame may end emitters unasked, so after a frame the live handles are looked up again
// before the comparison runs.
class EmitterChurn : public EmitterFixture {
protected:
    // The live list must be up to date before this call, since both counts are compared with its
    // size: one buffer for each emitter. An assertion that fails here only leaves this function,
    // so the caller has to test for it.
    void CheckConsistent(const std::vector<std::int32_t>& live, const std::vector<std::int32_t>& ended) {
        ASSERT_EQ(EmitterCount(), static_cast<std::int32_t>(live.size()));
        ASSERT_EQ(BufferCount(), static_cast<std::int32_t>(live.size()));
        for (std::int32_t h : live) {
            const ParticleEmitter* e = FindEmitter(h);
            ASSERT_NE(e, nullptr) << h;
            ASSERT_EQ(e->Handle, static_cast<std::uint32_t>(h));
            ASSERT_LE(e->LiveCount, e->Capacity);
            ASSERT_LE(e->Buffer->QuadCount, e->LiveCount);
            ASSERT_EQ(e->Buffer->Capacity, e->Capacity);
        }
        for (std::int32_t h : ended) ASSERT_EQ(FindEmitter(h), nullptr) << h;
    }
};

TEST_F(EmitterChurn, HandlesStayTrueThroughRandomCallsAndFrames) {
    // The seed is fixed, so a failing round comes up again on the next run of the same build.
    std::mt19937 rng(2024);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    auto pick = [&](const std::vector<std::int32_t>& from) { return from[rng() % from.size()]; };
    std::vector<std::int32_t> live, ended;

    for (int round = 0; round < 3000; ++round) {
        const int action = static_cast<int>(rng() % 8);
        if (action == 0 || live.empty()) {
            const std::int32_t h = VELT_PARTICLE_EMITTER_Create(1 + static_cast<std::int32_t>(rng() % 40));
            ASSERT_NE(h, 0);
            VELT_PARTICLE_EMITTER_SetLife(h, Bits(static_cast<float>(rng() % 30) / 10.0f));
            VELT_PARTICLE_EMITTER_SetEmittionRate(h, Bits(static_cast<float>(rng() % 50)));
            VELT_PARTICLE_EMITTER_SetParticleLife(h, Bits(static_cast<float>(rng() % 20) / 10.0f));
            VELT_PARTICLE_EMITTER_SetParticlesPerEmittion(h, static_cast<std::int32_t>(rng() % 5) - 1);
            VELT_PARTICLE_EMITTER_SetType(h, static_cast<std::int32_t>(rng() % 4));
            // x runs from -400 to 999, past both sides of the cull rectangle (-128 to 768), so
            // points fall on screen and off it.
            VELT_PARTICLE_EMITTER_SetPosition1(h, Bits(static_cast<float>(rng() % 1400) - 400.0f), Bits(100.0f));
            VELT_PARTICLE_EMITTER_SetPosition2(h, Bits(static_cast<float>(rng() % 1400) - 400.0f), Bits(300.0f));
            if (chance(70)) VELT_PARTICLE_EMITTER_Start(h);
            live.push_back(h);
        } else if (action == 1) {
            const std::int32_t h = VELT_PARTICLE_EMITTER_Clone(pick(live));
            ASSERT_NE(h, 0);
            live.push_back(h);
        } else if (action == 2) {
            const std::int32_t h = pick(live);
            VELT_PARTICLE_EMITTER_Release(h);
            live.erase(std::find(live.begin(), live.end(), h));
            ended.push_back(h);
        } else if (action == 3 && chance(5)) {
            VELT_PARTICLE_EMITTER_ReleaseAll();
            ended.insert(ended.end(), live.begin(), live.end());
            live.clear();
        } else if (action == 4) {
            // The live list is left as it is, so the check below also requires that evolving ends
            // no emitter.
            VELT_PARTICLE_EMITTER_Evolve(pick(live), Bits(static_cast<float>(rng() % 10) / 10.0f));
        } else if (action == 5 && !ended.empty()) {
            // A stale handle changes nothing and touches no freed memory.
            const std::int32_t stale = pick(ended);
            VELT_PARTICLE_EMITTER_SetLife(stale, Bits(50.0f));
            VELT_PARTICLE_EMITTER_Start(stale);
            VELT_PARTICLE_EMITTER_Release(stale);
            ASSERT_EQ(VELT_PARTICLE_EMITTER_Clone(stale), 0);
        } else {
            UpdateEmitters(static_cast<float>(rng() % 20) / 100.0f);
            // The frame ends spent emitters on its own.
            for (auto it = live.begin(); it != live.end();) {
                if (FindEmitter(*it) == nullptr) {
                    ended.push_back(*it);
                    it = live.erase(it);
                } else {
                    ++it;
                }
            }
        }
        CheckConsistent(live, ended);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Sorting brings equal handles together, so one adjacent pair, such as 7 7, shows a handle
    // given to two emitters, even if the first had long ended.
    std::vector<std::int32_t> all = live;
    all.insert(all.end(), ended.begin(), ended.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a handle was given out twice";
}

}  // namespace
