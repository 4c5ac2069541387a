/*
 * Pins the random generator's exact sequence, its seeding and its full period, and then the two
 * rounding helpers at their edges. The generator's state lives outside the tests, so the fixture
 * resets it before each one that draws.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "runtime/random.h"
#include "tests/checked_run.h"

namespace {

// Draws are the 24-bit state over 2^24. A float holds such integers exactly, so the tests can
// compare for equality.
constexpr float kTwo24 = 16777216.0f;

class Random : public ::testing::Test {
  protected:
    void SetUp() override { reset_random_state(); }
};

TEST_F(Random, SequenceFromTheStartingState) {
    EXPECT_EQ(random_state(), 327680u);
    // (327680 * 16598013 + 12820163) mod 2^24, worked by hand.
    EXPECT_EQ(random_unit(), 11837123 / kTwo24);
    EXPECT_EQ(random_state(), 11837123u);
}

TEST_F(Random, SeedingFromZeroLeavesTheIncrement) {
    // A zero seed clears bits 8 to 23, and the starting state 0x050000 already has a zero low
    // byte, so the whole state becomes 0.
    seed_random(0.0);
    EXPECT_EQ(random_state(), 0u);
    EXPECT_EQ(random_unit(), 12820163 / kTwo24);
}

TEST_F(Random, SeedReplacesBitsEightToTwentyThree) {
    // 43200.5 is 0x40E5181000000000: w2 = 0x1810, w3 = 0x40E5, folded 0x58F5.
    seed_random(43200.5);
    EXPECT_EQ(random_state(), 0x58F500u);
    EXPECT_EQ(random_unit(), 13418435 / kTwo24);
    // The same seed again keeps the low byte the draw left, so the next draw differs.
    seed_random(43200.5);
    // 13418435 ends in the byte 0xC3, so the state is now 0x58F5C3.
    EXPECT_EQ(random_state(), 0x58F500u | (13418435u & 0xFF));
    EXPECT_EQ(random_unit(), 12028282 / kTwo24);
    // The low 32 bits of the pattern play no part.
    seed_random(std::bit_cast<double>(std::bit_cast<uint64_t>(43200.5) | 0xFFFFFFFFu));
    EXPECT_EQ(random_state() >> 8, 0x58F5u);
}

TEST_F(Random, FullPeriodOverTwentyFourBits) {
    const uint32_t start = random_state();
    uint32_t steps = 0;
    do {
        random_unit();
        ++steps;
    } while (random_state() != start && steps <= (1u << 24));
    // A generator that never came back to start would stop at 2^24 + 1 steps and fail here.
    EXPECT_EQ(steps, 1u << 24);
}

TEST(FloorReal, RoundsTowardMinusInfinityWithoutLimit) {
    EXPECT_EQ(floor_real(2.7), 2.0);
    EXPECT_EQ(floor_real(-2.1), -3.0);
    EXPECT_EQ(floor_real(-0.0), 0.0);
    // 1e20 is beyond 64-bit integers, so flooring through one would fail.
    EXPECT_EQ(floor_real(1e20 + 0.5), 1e20);
}

TEST(RoundInt16, HalvesGoToEven) {
    struct Case {
        double x;
        int16_t rounded;
    };
    // -32768.5 is a tie that goes to the even -32768 and still fits.
    const Case cases[] = {{0.5, 0},           {1.5, 2},           {2.5, 2},       {3.5, 4},
                          {-2.5, -2},         {-0.4, 0},          {2.6, 3},       {32767.4, 32767},
                          {-32768.5, -32768}, {-32767.6, -32768}, {0x7FFF, 32767}};
    for (const Case& c : cases)
        EXPECT_EQ(round_int16(c.x), c.rounded) << c.x;
}

TEST(RoundInt16, OutOfRangeEndsWithOverflow) {
    // 32767.5 goes to the even 32768, one too many; NaN must report overflow too.
    for (double x : {32767.5, 40000.0, -32769.0, 1e300, std::nan("")}) {
        SCOPED_TRACE(x);
        HeadlessRun platform;
        const CheckedRun run = run_checked(
            platform, [&] { round_int16(x); }, ExpectedEnd::fatal_error);
        // rfind from position 0 is a prefix test, leaving the address open.
        EXPECT_EQ(run.output.rfind("Overflow in module PLUMMET  at address ", 0), 0u) << run.output;
    }
}

}  // namespace
