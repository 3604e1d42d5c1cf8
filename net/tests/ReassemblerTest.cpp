/*
 * Feeds numbered segments to a Reassembler and checks which records it hands to the callback, in
 * what order, and what each Add returns. The fixture collects the records and their log flags, so
 * tests can tell when a record is released. A parameterized suite drives one malformed stream per
 * case and expects a lasting refusal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <tuple>

#include "net/channel/Reassembler.h"

namespace talver::net {
namespace {

using Outcome = Reassembler::Outcome;

struct Got {
    std::vector<std::vector<uint8_t>> records;  // records handed out, in order
    std::vector<bool> logs;                     // whether each was a log line
};

class ReassemblerTest : public testing::Test {
  protected:
    // The length argument matters on a record's first segment, where it announces the total size;
    // the tests pass 0 on later ones. The frame refers to the bytes in held_, not to the
    // parameter, which is gone after the call.
    Outcome Add(uint64_t seq, uint8_t flags, uint64_t length, std::vector<uint8_t> data) {
        held_.push_back(std::move(data));
        SegmentFrame frame{seq, flags, length, held_.back()};
        return reassembler_.Add(frame, [this](std::vector<uint8_t> r, bool log) {
            got_.records.push_back(std::move(r));
            got_.logs.push_back(log);
        });
    }

    // A window of 8 segments, at most 100 bytes for a message and 20 for a log line; the violation
    // table depends on these numbers.
    Reassembler reassembler_{8, 100, 20};
    std::deque<std::vector<uint8_t>> held_;  // keeps segment bytes alive
    Got got_;
};

constexpr uint8_t F = kSegmentFirst, L = kSegmentLast, G = kSegmentLog;

TEST_F(ReassemblerTest, JoinsOutOfOrderSegmentsOnceInOrder) {
    EXPECT_EQ(Add(2, L, 0, {5}), Outcome::Accepted);
    EXPECT_EQ(Add(1, 0, 0, {3, 4}), Outcome::Accepted);
    EXPECT_TRUE(got_.records.empty());
    EXPECT_EQ(Add(2, L, 0, {5}), Outcome::Duplicate);
    // Segment 0 fills the gap, so the whole record comes out at once: 2 + 2 + 1 bytes match the
    // announced 5.
    EXPECT_EQ(Add(0, F, 5, {1, 2}), Outcome::Accepted);
    EXPECT_EQ(Add(3, F | L | G, 2, {'o', 'k'}), Outcome::Accepted);
    ASSERT_EQ(got_.records.size(), 2u);
    EXPECT_EQ(got_.records[0], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(got_.logs, (std::vector<bool>{false, true}));
    // Segment 1 has already been delivered, yet a late copy must still count as a duplicate and
    // not start anything new.
    EXPECT_EQ(Add(1, 0, 0, {3, 4}), Outcome::Duplicate);
    EXPECT_EQ(reassembler_.NextExpected(), 4u);
}

TEST_F(ReassemblerTest, EmptyRecordIsOneSegment) {
    EXPECT_EQ(Add(0, F | L, 0, {}), Outcome::Accepted);
    ASSERT_EQ(got_.records.size(), 1u);
    EXPECT_TRUE(got_.records[0].empty());
}

// With nothing received the window covers 0 to 7, so 8 is the first number outside. Accepting 7
// afterwards shows that the drop did no harm.
TEST_F(ReassemblerTest, DropsSegmentsBeyondTheWindow) {
    EXPECT_EQ(Add(8, F | L, 1, {1}), Outcome::BeyondWindow);
    EXPECT_EQ(Add(7, F | L, 1, {1}), Outcome::Accepted);
}

struct ViolationCase {
    const char* name;  // test name
    std::vector<std::tuple<uint64_t, uint8_t, uint64_t, std::vector<uint8_t>>> segments;
    const char* problem;  // substring of Violation()
};

// GoogleTest finds this by argument lookup and uses it to show the parameter by name in failure
// output.
void PrintTo(const ViolationCase& c, std::ostream* os) {
    *os << c.name;
}

class ReassemblerViolation : public ReassemblerTest,
                             public testing::WithParamInterface<ViolationCase> {};

TEST_P(ReassemblerViolation, IsReported) {
    Outcome last = Outcome::Accepted;
    for (const auto& [seq, flags, length, data] : GetParam().segments) {
        last = Add(seq, flags, length, data);
    }
    EXPECT_EQ(last, Outcome::Violation);
    EXPECT_THAT(reassembler_.Violation(), testing::HasSubstr(GetParam().problem));
    EXPECT_TRUE(got_.records.empty());
    // Number 50 lies far outside the window, but the answer is Violation and not BeyondWindow: an
    // earlier violation takes precedence.
    EXPECT_EQ(Add(50, F | L, 1, {1}), Outcome::Violation);  // the stream stays refused
}

// Lengths 101 and 21 are one over their limits. LogTooLong starts at number 3, so the limit
// applies on arrival, before the gap is filled. RunsPastLength carries 1 + 2 bytes for an
// announced 2, EndsShort 1 + 1 for 3. KindChanges has the right total, leaving the log flag as its
// only fault. The names become test names and must stay alphanumeric and unique.
INSTANTIATE_TEST_SUITE_P(
    Table, ReassemblerViolation,
    testing::Values(
        ViolationCase{"MessageTooLong", {{0, F, 101, {1}}}, "101 bytes exceeds the limit of 100"},
        ViolationCase{"LogTooLong", {{3, F | G, 21, {1}}}, "log line of 21 bytes"},
        ViolationCase{"NoFirstSegment", {{0, L, 0, {1}}}, "outside any record"},
        ViolationCase{"FirstInsideRecord", {{0, F, 5, {1}}, {1, F, 5, {1}}}, "inside another"},
        ViolationCase{"RunsPastLength", {{0, F, 2, {1}}, {1, L, 0, {1, 2}}}, "runs past"},
        ViolationCase{"EndsShort", {{0, F, 3, {1}}, {1, L, 0, {1}}}, "ends short"},
        ViolationCase{"KindChanges", {{0, F, 3, {1}}, {1, L | G, 0, {1, 2}}}, "kind"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talver::net
