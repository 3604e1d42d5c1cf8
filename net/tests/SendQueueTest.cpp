#include <gtest/gtest.h>

#include "net/channel/ChannelWire.h"
#include "net/channel/SendQueue.h"

namespace talver::net {
namespace {

TEST(SendQueue, CutsRecordsIntoFlaggedSegments) {
    SendQueue queue(4);
    queue.Push({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false);
    queue.Push({}, true);
    std::vector<uint8_t> flags;
    std::vector<uint8_t> joined;
    // Ten bytes become segments of 4, 4 and 2. The empty log record still takes a segment, both
    // first and last, or its arrival would go unseen.
    while (auto seq = queue.Next(100)) {
        const OutSegment& s = queue.Get(*seq);
        flags.push_back(s.flags);
        joined.insert(joined.end(), s.Data().begin(), s.Data().end());
        EXPECT_FALSE(queue.MarkSent(*seq));
    }
    EXPECT_EQ(flags, (std::vector<uint8_t>{kSegmentFirst, 0, kSegmentLast,
                                           kSegmentFirst | kSegmentLast | kSegmentLog}));
    EXPECT_EQ(joined, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(queue.AllAcked());
}

TEST(SendQueue, ResendsLostSegmentsFirstAndRespectsTheLimit) {
    SendQueue queue(1);
    queue.Push({1, 2, 3, 4}, false);
    for (uint64_t seq = 0; seq < 2; ++seq) queue.MarkSent(*queue.Next(2));
    EXPECT_FALSE(queue.Next(2));  // segment 2 lies beyond the window limit
    queue.OnLost(1);
    queue.OnLost(7);  // unknown: ignored
    EXPECT_EQ(queue.Next(2), 1u);
    // MarkSent returns true for a resend and false for a first sending.
    EXPECT_TRUE(queue.MarkSent(1));
    queue.OnAcked(0);
    EXPECT_EQ(queue.LowestUnacked(), 1u);
    queue.OnAcked(1);
    queue.OnLost(1);  // already acknowledged: nothing to resend
    EXPECT_EQ(queue.Next(4), 2u);
    queue.MarkSent(2);
    queue.MarkSent(3);
    // Segment 3 is acknowledged before 2, so the lowest open number moves from 2 straight to 4,
    // one past the end.
    queue.OnAcked(3);
    queue.OnAcked(2);
    EXPECT_TRUE(queue.AllAcked());
    EXPECT_EQ(queue.LowestUnacked(), 4u);
}

struct AckOrderCase {
    const char* name;
    std::vector<uint64_t> acks;    // segments acknowledged, in this order (repeats allowed)
    uint64_t lowest;               // LowestUnacked afterwards
    std::vector<uint64_t> resent;  // of segments 0..5, all declared lost: those sent again
};

class SendQueueAcks : public testing::TestWithParam<AckOrderCase> {};

// Six one-byte segments sent, some acknowledged in any order: the lowest unacknowledged one,
// the segments sent again after a loss, and the data of those left all stay right.
TEST_P(SendQueueAcks, LeaveTheRestIntact) {
    SendQueue queue(1);
    queue.Push({10, 11, 12, 13, 14, 15}, false);
    queue.Push({16, 17}, false);  // segments 6 and 7, never sent
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(queue.MarkSent(*queue.Next(6)));
    for (uint64_t seq : GetParam().acks) queue.OnAcked(seq);
    queue.OnAcked(7);  // not sent yet: ignored
    EXPECT_EQ(queue.LowestUnacked(), GetParam().lowest);
    EXPECT_EQ(queue.UnsentCount(), 2u);
    for (uint64_t seq = 0; seq < 6; ++seq) queue.OnLost(seq);
    std::vector<uint64_t> resent;
    while (auto seq = queue.Next(6)) {
        EXPECT_EQ(queue.Get(*seq).Data()[0], 10 + *seq);
        EXPECT_TRUE(queue.MarkSent(*seq));
        resent.push_back(*seq);
    }
    EXPECT_EQ(resent, GetParam().resent);
    EXPECT_EQ(queue.Get(6).Data()[0], 16);
    for (uint64_t seq = 0; seq < 6; ++seq) queue.OnAcked(seq);
    EXPECT_FALSE(queue.AllAcked());
    EXPECT_EQ(queue.LowestUnacked(), 6u);
    EXPECT_THROW(queue.Get(0), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(Table, SendQueueAcks,
                         testing::Values(AckOrderCase{"None", {}, 0, {0, 1, 2, 3, 4, 5}},
                                         AckOrderCase{"InOrder", {0, 1, 2}, 3, {3, 4, 5}},
                                         AckOrderCase{"Backwards", {5, 4, 3, 2, 1, 0}, 6, {}},
                                         AckOrderCase{"GapAtTheFront", {1, 2, 4}, 0, {0, 3, 5}},
                                         AckOrderCase{"GapFilledLater", {1, 2, 0, 4}, 3, {3, 5}},
                                         AckOrderCase{"Repeated", {0, 0, 2, 2, 1}, 3, {3, 4, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Records pushed after earlier ones were acknowledged (whose holders the queue reuses) keep
// their own bytes, whether the earlier record left in one piece or segment by segment, and a
// segment still out keeps its record while later ones come and go.
TEST(SendQueue, RecordsAfterAcknowledgedOnesKeepTheirBytes) {
    SendQueue queue(2);
    const auto send_all = [&] {
        while (auto seq = queue.Next(1000)) queue.MarkSent(*seq);
    };
    const auto bytes_of = [&](uint64_t first, uint64_t count) {
        std::vector<uint8_t> joined;
        for (uint64_t seq = first; seq < first + count; ++seq) {
            const auto data = queue.Get(seq).Data();
            joined.insert(joined.end(), data.begin(), data.end());
        }
        return joined;
    };
    queue.Push({1, 2, 3, 4, 5}, false);  // segments 0-2
    queue.Push({6}, false);              // segment 3
    send_all();
    queue.OnAcked(3);
    queue.OnAcked(1);
    queue.OnAcked(0);
    queue.Push({7, 8}, false);  // segment 4
    queue.Push({9}, true);      // segment 5
    send_all();
    EXPECT_EQ(bytes_of(2, 1), (std::vector<uint8_t>{5}));  // still out: its record stays
    EXPECT_EQ(bytes_of(4, 1), (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(bytes_of(5, 1), (std::vector<uint8_t>{9}));
    EXPECT_EQ(queue.Get(5).flags, kSegmentFirst | kSegmentLast | kSegmentLog);
    for (uint64_t seq : {2u, 4u, 5u}) queue.OnAcked(seq);
    EXPECT_TRUE(queue.AllAcked());
    for (int round = 0; round < 40; ++round) {  // more records than holders are kept
        const uint8_t b = static_cast<uint8_t>(round);
        queue.Push({b, b, b}, false);
        send_all();
    }
    EXPECT_EQ(bytes_of(queue.LowestUnacked(), 2), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(bytes_of(queue.LowestUnacked() + 78, 2), (std::vector<uint8_t>{39, 39, 39}));
    const uint64_t low = queue.LowestUnacked();
    for (uint64_t seq = low; seq < low + 80; ++seq) queue.OnAcked(seq);
    EXPECT_TRUE(queue.AllAcked());
    queue.Push({42}, false);
    send_all();
    EXPECT_EQ(bytes_of(queue.LowestUnacked(), 1), (std::vector<uint8_t>{42}));
}

}  // namespace
}  // namespace talver::net
