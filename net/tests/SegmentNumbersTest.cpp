#include <gtest/gtest.h>

#include <vector>

#include "net/channel/SegmentNumbers.h"

namespace talver::net {
namespace {

std::vector<uint64_t> Listed(const SegmentNumbers& numbers) {
    return {numbers.begin(), numbers.end()};
}

// Counts around the inline capacity: the numbers come back in order, a copy holds the same, and
// a moved-from list is empty and takes numbers again.
class SegmentNumbersOfCount : public testing::TestWithParam<size_t> {};

TEST_P(SegmentNumbersOfCount, KeepOrderThroughCopyAndMove) {
    std::vector<uint64_t> expected;
    SegmentNumbers numbers;
    for (size_t k = 0; k < GetParam(); ++k) {
        expected.push_back(7 * k + 1);
        numbers.push_back(7 * k + 1);
    }
    EXPECT_EQ(numbers.size(), expected.size());
    EXPECT_EQ(numbers.empty(), expected.empty());
    EXPECT_EQ(Listed(numbers), expected);
    const SegmentNumbers copy = numbers;
    EXPECT_EQ(Listed(copy), expected);
    SegmentNumbers moved = std::move(numbers);
    EXPECT_EQ(Listed(moved), expected);
    EXPECT_TRUE(numbers.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    numbers.push_back(99);
    EXPECT_EQ(Listed(numbers), (std::vector<uint64_t>{99}));
    SegmentNumbers assigned{5};
    assigned = std::move(moved);
    EXPECT_EQ(Listed(assigned), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentNumbersOfCount, testing::Values(0, 1, 3, 4, 5, 9, 300));

}  // namespace
}  // namespace talver::net
