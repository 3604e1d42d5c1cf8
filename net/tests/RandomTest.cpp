/*
 * Checks the Random generator from three sides: exact output for a known seed, the bookkeeping of
 * draws, and the spread of bounded results. Seeds are fixed throughout, so the statistical tests
 * give the same result on each run and cannot fail by chance. Upper bounds are exclusive in both
 * Next and Range, and a call with an empty range must leave the sequence untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "net/util/Random.h"

namespace talver {
namespace {

TEST(Random, MatchesThePublishedReferenceSequence) {
    // The reference generator's demo output for seed 42 on stream 54: the same values on every
    // compiler and platform.
    Random rnd(42);
    // Order matters as much as the values: one extra or missing draw inside NextUInt32 would shift
    // the rest of the list.
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t value : expected) EXPECT_EQ(rnd.NextUInt32(), value);
}

TEST(Random, EqualSeedsGiveEqualSequencesAndOtherSeedsDiffer) {
    Random a(1234);
    Random b(1234);
    Random c(1235);
    std::vector<int> fromA, fromB, fromC;
    for (int i = 0; i < 50; ++i) {
        fromA.push_back(a.Next(1000));
        fromB.push_back(b.Next(1000));
        fromC.push_back(c.Next(1000));
    }
    EXPECT_EQ(fromA, fromB);
    EXPECT_NE(fromA, fromC);
}

// Negative ticks are cut by bit pattern, not by magnitude: -1 is all ones and gives 0xFFFF, while
// the minimum has only its top bit set and gives 0.
TEST(Random, SeedFromTicksKeepsTheLowSixteenBits) {
    EXPECT_EQ(Random::SeedFromTicks(0), 0U);
    EXPECT_EQ(Random::SeedFromTicks(0x12345678ABCDLL), 0xABCDU);
    EXPECT_EQ(Random::SeedFromTicks(0xFFFF), 0xFFFFU);
    EXPECT_EQ(Random::SeedFromTicks(0x10000), 0U);
    EXPECT_EQ(Random::SeedFromTicks(-1), 0xFFFFU);
    EXPECT_EQ(Random::SeedFromTicks(std::numeric_limits<int64_t>::min()), 0U);
}

TEST(Random, EmptyRangesReturnTheLowerBoundWithoutDrawing) {
    Random rnd(3);
    EXPECT_EQ(rnd.Next(0), 0);
    EXPECT_EQ(rnd.Next(-5), 0);
    EXPECT_EQ(rnd.Range(7, 7), 7);
    EXPECT_EQ(rnd.Range(7, 2), 7);
    EXPECT_EQ(rnd.Draws(), 0U);
    // Nothing was consumed: the sequence is that of a fresh generator.
    Random fresh(3);
    EXPECT_EQ(rnd.NextUInt32(), fresh.NextUInt32());
}

TEST(Random, EveryDrawingCallCountsOnce) {
    Random rnd(8);
    rnd.NextUInt32();
    // Next(1) can only return 0, yet it still draws. Skipping the draw as a shortcut would shift
    // the results that follow it.
    rnd.Next(1);
    rnd.Next(6);
    rnd.Range(-3, 3);
    rnd.NextFloat();
    EXPECT_EQ(rnd.Draws(), 5U);
}

TEST(Random, DrawsStayInsideTheirBounds) {
    Random rnd(77);
    for (int i = 0; i < 10000; ++i) {
        const int six = rnd.Next(6);
        EXPECT_GE(six, 0);
        EXPECT_LT(six, 6);
        const int range = rnd.Range(-10, 5);
        EXPECT_GE(range, -10);
        EXPECT_LT(range, 5);
        const float f = rnd.NextFloat();
        EXPECT_GE(f, 0.0F);
        EXPECT_LT(f, 1.0F);
    }
    EXPECT_EQ(rnd.Next(1), 0);
}

// The span from lo to hi is 2^32 - 1, which does not fit in an int, so the width has to be
// computed in a wider or unsigned type. Seeing both signs shows that neither half of the range is
// lost.
TEST(Random, WholeIntRangeIsServed) {
    Random rnd(5);
    constexpr int lo = std::numeric_limits<int>::min();
    constexpr int hi = std::numeric_limits<int>::max();
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 100; ++i) {
        const int v = rnd.Range(lo, hi);
        EXPECT_LT(v, hi);
        negative = negative || v < 0;
        positive = positive || v > 0;
        EXPECT_GE(rnd.Next(hi), 0);
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(Random, DieFacesAreEvenlyDrawn) {
    Random rnd(2);
    constexpr int kRolls = 60000;
    int counts[6] = {};
    for (int i = 0; i < kRolls; ++i) ++counts[rnd.Next(6)];
    // Chi-square with 5 degrees of freedom: above 20.5 happens with probability 0.001.
    double chi2 = 0;
    // Each face is expected 60000 / 6 = 10000 times; a face drawn 10100 times adds 100 * 100 /
    // 10000 = 1 to the sum.
    for (int c : counts) {
        const double diff = c - kRolls / 6.0;
        chi2 += diff * diff / (kRolls / 6.0);
    }
    EXPECT_LT(chi2, 20.5);
}

TEST(Random, LargeBoundsAreNotBiasedTowardLowValues) {
    // A span of 3 * 2^30: reducing a 32-bit value by plain modulo would put half of the draws in
    // the lowest third of the span instead of a third.
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = 1 << 30;  // kMin + 3 * 2^30
    constexpr int64_t kThird = int64_t{1} << 30;
    constexpr int kDraws = 30000;
    Random rnd(9);
    int lowThird = 0;
    for (int i = 0; i < kDraws; ++i) {
        // Widened to 64 bits before subtracting, since an offset can come close to 3 * 2^30 and an
        // int ends just below 2^31.
        const int64_t offset = int64_t{rnd.Range(kMin, kMax)} - kMin;
        if (offset < kThird) ++lowThird;
    }
    // About 10000 draws are expected with a standard deviation near 82, so 400 leaves almost five
    // deviations of slack. The biased method would land near 15000.
    EXPECT_NEAR(lowThird, kDraws / 3, 400);
}

}  // namespace
}  // namespace talver
