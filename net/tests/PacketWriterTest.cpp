/*
 * Builds packets with PacketWriter and reads them back with DecodeDatagram, so writer and decoder
 * are held to the same layout. One test puts every kind of frame it uses into a single packet and
 * checks the decoded fields. The other limits the bytes an acknowledgement may take and looks at
 * what is kept.
 */
#include <gtest/gtest.h>

#include "net/channel/ChannelWire.h"
#include "net/channel/PacketWriter.h"

namespace talver::net {
namespace {

TEST(PacketWriter, FramesRoundTripThroughTheDecoder) {
    RangeSet received;
    // The ten values form four ranges, decoded highest first: 20-23, 9, 5-6 and 0-2.
    for (uint64_t v : {0, 1, 2, 5, 6, 9, 20, 21, 22, 23}) received.Insert(v);
    PacketWriter writer(0x0807060504030201ull, 300, 1200);
    ASSERT_TRUE(writer.Ack(received, 1234, 100));
    const std::vector<uint8_t> data = {9, 8, 7};
    ASSERT_TRUE(writer.Segment(17, kSegmentFirst | kSegmentLog, 10, data));
    ASSERT_TRUE(writer.Segment(18, kSegmentLast, 0, {}));
    ASSERT_TRUE(writer.Ping());
    ASSERT_TRUE(writer.Close());
    ASSERT_TRUE(writer.Reset(ResetCode::ProtocolViolation, "why"));
    const auto bytes = std::move(writer).Finish();
    const auto p = std::get<PacketDatagram>(DecodeDatagram(bytes));
    EXPECT_EQ(p.dest_id, 0x0807060504030201ull);
    EXPECT_EQ(p.number, 300u);
    ASSERT_TRUE(p.ack);
    EXPECT_EQ(p.ack->delay_us, 1234u);
    ASSERT_EQ(p.ack->ranges.size(), 4u);
    EXPECT_EQ(p.ack->ranges[0].low, 20u);
    EXPECT_EQ(p.ack->ranges[0].high, 23u);
    EXPECT_EQ(p.ack->ranges[1].high, 9u);
    EXPECT_EQ(p.ack->ranges[2].low, 5u);
    EXPECT_EQ(p.ack->ranges[3].low, 0u);
    EXPECT_EQ(p.ack->ranges[3].high, 2u);
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_EQ(p.segments[0].record_length, 10u);
    EXPECT_EQ(std::vector<uint8_t>(p.segments[0].data.begin(), p.segments[0].data.end()), data);
    EXPECT_EQ(p.segments[1].flags, kSegmentLast);
    EXPECT_TRUE(p.ping);
    EXPECT_TRUE(p.close);
    // Close was written but no close acknowledgement, so the two flags must decode independently.
    EXPECT_FALSE(p.close_ack);
    EXPECT_EQ(p.reset->text, "why");
}

TEST(PacketWriter, AckKeepsToItsBudget) {
    RangeSet received;
    // Only even numbers go in, so no two values are adjacent and nothing merges; the largest is
    // 398.
    for (uint64_t v = 0; v < 400; v += 2) received.Insert(v);  // 200 separate ranges
    PacketWriter writer(1, 1, 1200);
    const size_t before = writer.Room();
    ASSERT_TRUE(writer.Ack(received, 0, 20));
    EXPECT_LE(before - writer.Room(), 20u);
    const auto p = std::get<PacketDatagram>(DecodeDatagram(std::move(writer).Finish()));
    // A tight budget shortens the list from the low end: the newest range, ending at 398, has to
    // survive.
    EXPECT_GT(p.ack->ranges.size(), 1u);
    EXPECT_EQ(p.ack->ranges[0].high, 398u);
    PacketWriter tiny(1, 1, 1200);
    // Ack reports false when three bytes cannot hold a frame, and also for an empty set, whatever
    // the budget.
    EXPECT_FALSE(tiny.Ack(received, 0, 3));
    EXPECT_FALSE(tiny.Ack(RangeSet(), 0, 100));
}

}  // namespace
}  // namespace talver::net
