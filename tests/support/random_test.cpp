/*
 * Pins the exact output of the shared random generator, both as raw draws and as fractions. The
 * generator is global, so the fixture resets it before and after each test; the expected values
 * hold only from that starting state.
 */
#include <gtest/gtest.h>

#include "support/random.h"

namespace {

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { pgfx::ResetRandom(); }
    void TearDown() override { pgfx::ResetRandom(); }
};

TEST_F(RandomTest, StartsWhereAnUnseededWindowsRandStarts) {
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(pgfx::NextRandom(), value);
}

TEST_F(RandomTest, StaysInRangeAcrossTheStateWrap) {
    // Starting at the largest 32-bit value makes the state overflow early, where a signed slip
    // would show as a negative draw.
    pgfx::ResetRandom(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        const int value = pgfx::NextRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST_F(RandomTest, FractionIsTheDrawModuloTenThousand) {
    // 41 -> 0.0041, 18467 -> 0.8467, 6334 -> 0.6334, as single-precision quotients.
    EXPECT_EQ(pgfx::NextRandomFraction(), 41.0f / 10000.0f);
    // 18467 modulo 10000 is 8467, so the upper digit of the draw is lost.
    EXPECT_EQ(pgfx::NextRandomFraction(), 8467.0f / 10000.0f);
    EXPECT_EQ(pgfx::NextRandomFraction(), 6334.0f / 10000.0f);
}

}  // namespace
