/*
 * Exercises RangeSet, which stores numbers as merged inclusive ranges and tells from Insert
 * whether a value is new. Small hand-made cases cover merging and trimming, and a seeded random
 * run compares it with std::set.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "net/channel/RangeSet.h"

namespace talver::net {
namespace {

TEST(RangeSet, MergesNeighboursAndRefusesRepeats) {
    RangeSet set;
    EXPECT_TRUE(set.Insert(5));
    EXPECT_TRUE(set.Insert(7));
    EXPECT_EQ(set.RangeCount(), 2u);
    EXPECT_TRUE(set.Insert(6));  // joins both sides
    EXPECT_EQ(set.RangeCount(), 1u);
    EXPECT_FALSE(set.Insert(6));
    EXPECT_TRUE(set.Insert(4));
    EXPECT_TRUE(set.Insert(8));
    EXPECT_EQ(set.RangeCount(), 1u);
    EXPECT_EQ(set.Largest(), 8u);
    const auto ranges = set.Highest(5);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].low, 4u);
    EXPECT_EQ(ranges[0].high, 8u);
}

TEST(RangeSet, AgreesWithAPlainSet) {
    std::mt19937 rng(1);
    RangeSet set;
    std::set<uint64_t> plain;
    for (int i = 0; i < 5000; ++i) {
        const uint64_t v = rng() % 700;
        EXPECT_EQ(set.Insert(v), plain.insert(v).second);
    }
    // Runs past 699, the largest value that can be inserted, so absent values above the top are
    // checked too.
    for (uint64_t v = 0; v < 710; ++v) EXPECT_EQ(set.Contains(v), plain.count(v) > 0) << v;
    uint64_t members = 0;
    // At most 350 separate ranges fit in 0 to 699, so 10000 asks for all of them. Both ends are
    // inclusive, hence the + 1.
    for (const auto& r : set.Highest(10000)) members += r.high - r.low + 1;
    EXPECT_EQ(members, plain.size());
}

TEST(RangeSet, TrimmingRaisesTheFloorAndRefusesOldValues) {
    RangeSet set;
    for (uint64_t v : {1, 3, 5, 7}) set.Insert(v);
    // Keeps the ranges 5 and 7. The highest dropped value is 3, so the floor becomes 4, and the
    // gap at 6 stays open.
    set.TrimTo(2);
    EXPECT_EQ(set.RangeCount(), 2u);
    EXPECT_EQ(set.Floor(), 4u);
    EXPECT_TRUE(set.Contains(2));  // below the floor: treated as seen
    EXPECT_FALSE(set.Insert(2));   // so an old replay is refused
    EXPECT_FALSE(set.Contains(6));
    EXPECT_TRUE(set.Insert(6));
}

}  // namespace
}  // namespace talver::net
