/*
 * Takes a SendQueue by hand through pushing, sending, loss and acknowledgement, and checks how
 * records are cut and which segment comes next.
 */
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

}  // namespace
}  // namespace talver::net
