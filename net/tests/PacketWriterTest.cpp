/*
 * Builds channel packets with PacketWriter and reads them back with DecodeDatagram, so that the
 * writer and the decoder check each other. A writer gets the destination id, packet number and
 * size limit, takes frames one call at a time, each returning false when it does not go in, and
 * gives up its bytes through Finish, which is called on the moved writer and so comes last. The
 * ack cases compare decoded ranges with the RangeSet they came from. Packet and Describe serve the
 * case that decodes a whole sequence into one reused Datagram.
 */
#include <gtest/gtest.h>

#include <functional>

#include "net/channel/ChannelWire.h"
#include "net/channel/PacketWriter.h"
#include "net/codec/DecodeError.h"

namespace talver::net {
namespace {

TEST(PacketWriter, FramesRoundTripThroughTheDecoder) {
    RangeSet received;
    // The ten values merge into four ranges, 0-2, 5-6, 9 and 20-23, and the decoder must list them
    // from the highest down.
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
    EXPECT_FALSE(p.close_ack);
    EXPECT_EQ(p.reset->text, "why");
}

// Returns every decoded field of `d` as text, or what refused it.
std::string Describe(const Datagram& d) {
    // Another kind, such as the accept in the sequence below, becomes just its index in the
    // variant.
    if (!std::holds_alternative<PacketDatagram>(d))
        return "datagram kind " + std::to_string(d.index());
    const auto& p = std::get<PacketDatagram>(d);
    std::string out = std::to_string(p.dest_id) + " #" + std::to_string(p.number);
    if (p.ack) {
        out += " ack " + std::to_string(p.ack->delay_us) + "us";
        for (const auto& r : p.ack->ranges) {
            out += " " + std::to_string(r.low) + "-" + std::to_string(r.high);
        }
    }
    for (const auto& seg : p.segments) {
        out += " seg " + std::to_string(seg.seq) + "/" + std::to_string(seg.flags) + "/" +
               std::to_string(seg.record_length) + ":";
        for (uint8_t b : seg.data) out += std::to_string(b) + ",";
    }
    if (p.ping) out += " ping";
    if (p.close) out += " close";
    if (p.close_ack) out += " close-ack";
    if (p.reset) out += " reset " + p.reset->text;
    return out;
}

std::vector<uint8_t> Packet(uint64_t number, const std::function<void(PacketWriter&)>& frames) {
    PacketWriter writer(42, number, 1200);
    frames(writer);
    return std::move(writer).Finish();
}

// One datagram after another decoded into the same place (as a channel does, to keep the lists'
// storage) reads exactly as each decoded afresh: nothing of the one before stays behind, not
// even after a refused one.
TEST(PacketWriter, DecodingIntoTheLastDatagramLeavesNothingOfIt) {
    RangeSet many, one;
    for (uint64_t v : {0, 1, 2, 3, 6, 7, 8, 9, 30}) many.Insert(v);
    one.Insert(4);
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    AcceptDatagram accept{2, 5, 6, "host", 64};
    // The order matters: a full packet comes before sparse ones, so an ack, a second segment or a
    // ping left over from it would show up in the next description.
    const std::vector<std::vector<uint8_t>> sequence = {
        Packet(1,
               [&](PacketWriter& w) {
                   w.Ack(many, 70, 100);
                   w.Segment(10, kSegmentFirst, 9, data);
                   w.Segment(11, kSegmentLast, 0, std::span(data).first(4));
                   w.Ping();
               }),
        Packet(2,
               [&](PacketWriter& w) {
                   w.Segment(12, kSegmentFirst | kSegmentLast, 1, {data.data(), 1});
               }),
        {0x04, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0x01, 0x01},  // a repeated Ping: refused midway
        Packet(3, [&](PacketWriter& w) { w.Close(); }),
        Packet(4, [&](PacketWriter& w) { w.Ack(one, 0, 100); }),
        EncodeAccept(accept),
        Packet(5, [&](PacketWriter& w) { w.Reset(ResetCode::ProtocolViolation, "why"); }),
        Packet(6, [&](PacketWriter& w) { w.Ack(many, 1, 100), w.CloseAck(); }),
    };
    // Lives outside the loop so that each decode starts from what the last one left, including one
    // that threw partway.
    Datagram into;
    for (const auto& bytes : sequence) {
        std::string fresh, reused;
        try {
            fresh = Describe(DecodeDatagram(bytes));
        } catch (const DecodeError& e) {
            // A refusal is compared by its message, so both ways of decoding must fail for the
            // same reason.
            fresh = e.what();
        }
        try {
            DecodeDatagram(bytes, into);
            reused = Describe(into);
        } catch (const DecodeError& e) {
            reused = e.what();
        }
        EXPECT_EQ(reused, fresh);
    }
}

class AckOfRanges : public testing::TestWithParam<uint64_t> {};

// An ack with room to spare carries the highest ranges, at most 64 of them, exactly.
TEST_P(AckOfRanges, CarriesTheHighestRangesThatFit) {
    const uint64_t count = GetParam();
    RangeSet received;
    // Puts two neighbours in each range and a gap after it: a count of 3 gives 0-1, 10-11 and
    // 20-21.
    for (uint64_t k = 0; k < count; ++k) {
        received.Insert(10 * k);
        received.Insert(10 * k + 1);
    }
    PacketWriter writer(1, 1, 1200, 16);  // a small first buffer: the ack makes it grow
    ASSERT_TRUE(writer.Ack(received, 7, 1200));
    const auto p = std::get<PacketDatagram>(DecodeDatagram(std::move(writer).Finish()));
    ASSERT_TRUE(p.ack);
    // For a count of 200 these are the ranges from 1990-1991 down to 1360-1361; the lower ones are
    // left out.
    const auto expected = received.Highest(64);
    ASSERT_EQ(p.ack->ranges.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(p.ack->ranges[k].low, expected[k].low) << k;
        EXPECT_EQ(p.ack->ranges[k].high, expected[k].high) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AckOfRanges, testing::Values(1, 2, 3, 63, 64, 65, 200));

TEST(PacketWriter, SmallFirstBufferStillTakesAFullPacket) {
    const std::vector<uint8_t> data(1100, 0x5a);
    PacketWriter writer(1, 1, 1196, 40);
    ASSERT_TRUE(writer.Segment(3, kSegmentFirst | kSegmentLast, data.size(), data));
    const std::vector<uint8_t> more(100, 1);
    // The data alone would come to 1100 + 100 = 1200 bytes, over the 1196 limit. The refused
    // segment must leave no trace, which the decode below shows by finding one segment.
    EXPECT_FALSE(writer.Segment(4, kSegmentFirst | kSegmentLast, more.size(), more));
    const auto bytes = std::move(writer).Finish();
    EXPECT_LE(bytes.size(), 1196u);
    const auto p = std::get<PacketDatagram>(DecodeDatagram(bytes));
    ASSERT_EQ(p.segments.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(p.segments[0].data.begin(), p.segments[0].data.end()), data);
}

TEST(PacketWriter, AckKeepsToItsBudget) {
    RangeSet received;
    for (uint64_t v = 0; v < 400; v += 2) received.Insert(v);  // 200 separate ranges
    PacketWriter writer(1, 1, 1200);
    // The drop in Room is the size of the ack frame, which is how the 20 byte budget gets
    // measured.
    const size_t before = writer.Room();
    ASSERT_TRUE(writer.Ack(received, 0, 20));
    EXPECT_LE(before - writer.Room(), 20u);
    const auto p = std::get<PacketDatagram>(DecodeDatagram(std::move(writer).Finish()));
    EXPECT_GT(p.ack->ranges.size(), 1u);
    // When the budget runs out it is the low ranges that are left out, so the highest number, 398,
    // is still acknowledged.
    EXPECT_EQ(p.ack->ranges[0].high, 398u);
    PacketWriter tiny(1, 1, 1200);
    // Three bytes cannot hold even one range, and an empty set has nothing to acknowledge, so both
    // calls refuse although the packet has plenty of room.
    EXPECT_FALSE(tiny.Ack(received, 0, 3));
    EXPECT_FALSE(tiny.Ack(RangeSet(), 0, 100));
}

}  // namespace
}  // namespace talver::net
