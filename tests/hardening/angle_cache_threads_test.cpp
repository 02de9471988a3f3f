// The quad builder's table of turns, read and written from two threads, as
// sprites (script thread) and fades (engine thread) use it. Built with
// ThreadSanitizer by scripts/lib/hardening.sh, which reports any read that
// a write is not ordered against; in every build, each turn a thread gets
// must be the one computed afresh, never a mixture of two entries.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include "render/quad_builder.h"
#include "render/quad_turn.h"

namespace {

using namespace pgfx;

struct Turn {
    bool turns;
    float s;
    float c;
};

// The turn through the table.
Turn Turned(float degrees) {
    Turn turn{false, 0.0f, 1.0f};
    turn.turns = TurnFor(degrees, turn.s, turn.c);
    return turn;
}

// The turn without the table.
Turn Fresh(float degrees) {
    const auto theta = static_cast<float>(static_cast<double>(degrees) / 57.29577951);
    Turn turn{theta != 0.0f, 0.0f, 1.0f};
    if (turn.turns) TurnSinCos(theta, turn.s, turn.c);
    return turn;
}

bool Same(const Turn& a, const Turn& b) {
    return a.turns == b.turns && std::bit_cast<std::uint32_t>(a.s) == std::bit_cast<std::uint32_t>(b.s) &&
           std::bit_cast<std::uint32_t>(a.c) == std::bit_cast<std::uint32_t>(b.c);
}

TEST(AngleCacheThreads, AReaderNeverSeesAHalfWrittenTurnWhileAWriterFillsTheTable) {
    // Angles that share the table's sets with the reader's, and many more:
    // the writer keeps replacing entries the reader looks at.
    std::vector<float> readerAngles, writerAngles;
    for (int i = 1; i <= 64; ++i) readerAngles.push_back(static_cast<float>(i) * 7.5f);
    for (int i = 1; i <= 4096; ++i) writerAngles.push_back(static_cast<float>(i) * 0.37f + 0.001f);
    std::vector<Turn> readerExpected, writerExpected;
    for (float a : readerAngles) readerExpected.push_back(Fresh(a));
    for (float a : writerAngles) writerExpected.push_back(Fresh(a));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> writerPasses{0};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            for (std::size_t i = 0; i < writerAngles.size(); ++i) {
                if (!Same(Turned(writerAngles[i]), writerExpected[i])) wrong.fetch_add(1);
            }
            writerPasses.fetch_add(1);
        }
    });
    // The reader goes on until the writer has gone through its angles many
    // times, so that the two really overlap.
    for (int round = 0; round < 400 || writerPasses.load() < 50; ++round) {
        for (std::size_t i = 0; i < readerAngles.size(); ++i) {
            if (!Same(Turned(readerAngles[i]), readerExpected[i])) wrong.fetch_add(1);
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A table that holds a turn gives it back exactly; angles that round to no
// turn in radians are never turned.
TEST(AngleCacheThreads, RepeatedAnglesGiveTheFreshTurn) {
    const float angles[] = {90.0f, -45.0f, 1.0e-30f, 1.0e38f, 360.0f, 12345.678f};
    for (int pass = 0; pass < 3; ++pass) {
        for (float a : angles) EXPECT_TRUE(Same(Turned(a), Fresh(a))) << a << " pass " << pass;
    }
    EXPECT_FALSE(Turned(1.0e-44f).turns);
}

}  // namespace
