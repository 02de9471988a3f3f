#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "plugin/frame_state.h"
#include "plugin/handshake.h"
#include "plugin/handshake_wait.h"

namespace {

// The other side's flag, raised for its first `raisedReads` reads and
// lowered after that; counts every read, i.e. every poll.
struct ScriptedFlag {
    mutable int reads = 0;
    int raisedReads = 0;
    std::int32_t load() const { return reads++ < raisedReads ? 1 : 0; }
};

constexpr int kForever = 1 << 30;

class HandshakeTest : public ::testing::Test {
protected:
    void SetUp() override { pgfx::testing::ResetFrameState(); }
    void TearDown() override { pgfx::testing::ResetFrameState(); }

    std::atomic<std::int32_t> own{0};
    std::atomic<std::uint32_t> budget{0};
};

TEST_F(HandshakeTest, GivesUpAfterTheWholeBudgetOfPolls) {
    struct Case {
        std::uint32_t reload;
    };
    for (const Case c : {Case{116}, Case{193}}) {
        ScriptedFlag other{0, kForever};
        budget = 0;
        EXPECT_FALSE(pgfx::EnterHandshakeSide(own, other, budget, c.reload));
        EXPECT_EQ(other.reads, static_cast<int>(c.reload) + 1) << "the first test, then one poll per unit";
        EXPECT_EQ(budget, 0u);
        EXPECT_EQ(own, 0) << "a side that gives up raises nothing";
    }
}

TEST_F(HandshakeTest, ABudgetCarriesOverAndIsRefilledOnlyWhenEmpty) {
    // First wait: the other side lowers its flag after 10 polls.
    ScriptedFlag first{0, 11};
    EXPECT_TRUE(pgfx::EnterHandshakeSide(own, first, budget, pgfx::kScriptWaitPolls));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(budget, 106u);
    own = 0;

    // A wait that finds the flag lowered costs nothing.
    ScriptedFlag lowered{0, 0};
    EXPECT_TRUE(pgfx::EnterHandshakeSide(own, lowered, budget, pgfx::kScriptWaitPolls));
    EXPECT_EQ(budget, 106u);
    own = 0;

    // The next busy wait continues from what is left: the give-up comes sooner.
    ScriptedFlag busy{0, kForever};
    EXPECT_FALSE(pgfx::EnterHandshakeSide(own, busy, budget, pgfx::kScriptWaitPolls));
    EXPECT_EQ(busy.reads, 1 + 106);

    // Empty now: the wait after it starts from a full budget again.
    ScriptedFlag again{0, kForever};
    EXPECT_FALSE(pgfx::EnterHandshakeSide(own, again, budget, pgfx::kScriptWaitPolls));
    EXPECT_EQ(again.reads, 1 + 116);
}

TEST_F(HandshakeTest, AnEmptyBudgetIsNotRefilledWhenTheFlagIsDown) {
    ScriptedFlag lowered{0, 0};
    EXPECT_TRUE(pgfx::EnterHandshakeSide(own, lowered, budget, pgfx::kDrawingWaitPolls));
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(own, 1);
}

TEST_F(HandshakeTest, BothSidesGoingAheadAtOnceMakesOneBackOff) {
    // The flag is down at the test and up again right after this side raised
    // its own: this side lowers its flag again and goes on waiting.
    struct RaisedAfterTest {
        mutable int reads = 0;
        std::int32_t load() const {
            ++reads;
            return reads == 3 || reads == 4 ? 1 : 0;  // reads 1, 2: the tests; 3: after raising
        }
    };
    RaisedAfterTest other;
    budget = 50;
    EXPECT_TRUE(pgfx::EnterHandshakeSide(own, other, budget, pgfx::kScriptWaitPolls));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(budget, 50u - 2u) << "the back-off and one more poll";
    EXPECT_EQ(other.reads, 6);
}

TEST_F(HandshakeTest, ScriptSideWaitsOnDrawingAndRaisesScriptBusy) {
    auto& h = pgfx::gHandshake;
    EXPECT_TRUE(pgfx::EnterScriptSide());
    EXPECT_EQ(h.ScriptBusy, 1);
    pgfx::LeaveScriptSide();
    EXPECT_EQ(h.ScriptBusy, 0);

    h.DrawingBusy = 1;
    bool ran = false;
    EXPECT_FALSE(pgfx::RunGuarded([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(h.ScriptBusy, 0);
    EXPECT_EQ(h.DrawingBusy, 1) << "the other side's flag stays as it was";
    EXPECT_EQ(h.ScriptWaitBudget, 0u);
    EXPECT_EQ(h.DrawingWaitBudget, 0u);
}

TEST_F(HandshakeTest, DrawingSideWaitsOnScriptsAndRaisesDrawingBusy) {
    auto& h = pgfx::gHandshake;
    EXPECT_TRUE(pgfx::EnterDrawingSide());
    EXPECT_EQ(h.DrawingBusy, 1);
    pgfx::LeaveDrawingSide();
    EXPECT_EQ(h.DrawingBusy, 0);

    h.ScriptBusy = 1;
    EXPECT_FALSE(pgfx::EnterDrawingSide());
    EXPECT_EQ(h.DrawingBusy, 0);
    EXPECT_EQ(h.ScriptWaitBudget, 0u);
    h.ScriptBusy = 0;
}

// The event handler's guard lowers exactly what it raised, once: at the end
// of its scope, or earlier at Leave(), and never when its wait gave up. A
// flag raised by someone else afterwards (here set by hand) stays raised.
TEST_F(HandshakeTest, TheDrawingSideGuardLowersOnlyWhatItRaisedAndOnlyOnce) {
    auto& h = pgfx::gHandshake;
    {
        pgfx::DrawingSide drawing;
        EXPECT_TRUE(drawing.Held());
        EXPECT_EQ(h.DrawingBusy, 1);
    }
    EXPECT_EQ(h.DrawingBusy, 0) << "lowered at the end of the scope";

    {
        pgfx::DrawingSide drawing;
        drawing.Leave();
        EXPECT_FALSE(drawing.Held());
        EXPECT_EQ(h.DrawingBusy, 0) << "lowered at Leave()";
        h.DrawingBusy = 1;
        drawing.Leave();
        EXPECT_EQ(h.DrawingBusy, 1) << "a second Leave() does nothing";
    }
    EXPECT_EQ(h.DrawingBusy, 1) << "nor does the end of the scope after Leave()";
    h.DrawingBusy = 0;

    h.ScriptBusy = 1;
    {
        pgfx::DrawingSide drawing;
        EXPECT_FALSE(drawing.Held()) << "a script holds the shared state";
        h.DrawingBusy = 1;
    }
    EXPECT_EQ(h.DrawingBusy, 1) << "a guard whose wait gave up lowers nothing";
    h.DrawingBusy = 0;
    h.ScriptBusy = 0;
}

}  // namespace
