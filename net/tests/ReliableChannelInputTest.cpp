// Untrusted input to a connected channel: every defective datagram is refused, counted under
// its reason, and leaves the connection working.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "net/channel/PacketWriter.h"
#include "net/channel/ReliableChannel.h"
#include "net/tests/ChannelPair.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using test::ChannelPair;

// A connected pair and a captured datagram from the client that carries a message.
class ChannelInput : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pair_.Connect());
        pair_.net.TapAtoB([this](std::vector<uint8_t>& d) {
            if (d.size() > 100 && captured_.empty()) captured_ = d;
        });
        ASSERT_TRUE(pair_.client.Send(std::vector<uint8_t>(200, 0x5A), pair_.Now()));
        ASSERT_TRUE(
            pair_.Run([&] { return ChannelPair::Messages(pair_.host_events).size() == 1; }));
        ASSERT_FALSE(captured_.empty());
        host_id_ = {captured_.begin() + 1, captured_.begin() + 9};
    }

    // Returns the host's id as it appears on the wire.
    uint64_t HostId() const {
        uint64_t id = 0;
        for (int k = 0; k < 8; ++k) id |= uint64_t{host_id_[k]} << (8 * k);
        return id;
    }

    // Checks that messages still cross both ways.
    void ExpectStillWorking() {
        const size_t before = ChannelPair::Messages(pair_.host_events).size();
        ASSERT_TRUE(pair_.client.Send({1, 2, 3}, pair_.Now()));
        ASSERT_TRUE(pair_.host.Send({4, 5}, pair_.Now()));
        ASSERT_TRUE(pair_.Run([&] {
            return ChannelPair::Messages(pair_.host_events).size() == before + 1 &&
                   !ChannelPair::Messages(pair_.client_events).empty();
        }));
        EXPECT_EQ(ChannelPair::Messages(pair_.host_events).back(), (std::vector<uint8_t>{1, 2, 3}));
    }

    ChannelPair pair_;
    std::vector<uint8_t> captured_;  // first data-carrying datagram of the client
    std::vector<uint8_t> host_id_;   // bytes 1..8 of it: the host's connection id
};

struct InputCase {
    const char* name;                                                                 // test name
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&, uint64_t)> make;  // datagram
    uint64_t RefusedCounts::*counter;  // where it is counted
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<uint8_t> BadAck(uint64_t host_id) {
    RangeSet acked;
    acked.Insert(1'000'000);  // far beyond anything the host sent
    PacketWriter writer(host_id, 900'000, 1200);
    writer.Ack(acked, 0, 100);
    return Seal(std::move(writer).Finish());
}

// Returns the sealed datagram `c` with its body changed by `change` and sealed again, as a
// sender would have made it: the defect lies behind an intact check value.
std::vector<uint8_t> Resealed(const std::vector<uint8_t>& c,
                              const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> body(c.begin(), c.end() - kSealSize);
    change(body);
    return Seal(std::move(body));
}

const InputCase kInputs[] = {
    {"Replayed", [](const auto& c, uint64_t) { return c; }, &RefusedCounts::duplicate},
    {"Truncated",
     [](const auto& c, uint64_t) { return Resealed(c, [](auto& d) { d.resize(d.size() - 5); }); },
     &RefusedCounts::truncated},
    {"Empty", [](const auto&, uint64_t) { return Seal({}); }, &RefusedCounts::truncated},
    {"UnknownType",
     [](const auto& c, uint64_t) { return Resealed(c, [](auto& d) { d[0] = 0x77; }); },
     &RefusedCounts::malformed},
    {"Oversized", [](const auto&, uint64_t) { return std::vector<uint8_t>(1201, 4); },
     &RefusedCounts::oversized},
    {"OtherConnection",
     [](const auto& c, uint64_t) { return Resealed(c, [](auto& d) { d[3] ^= 0xFF; }); },
     &RefusedCounts::unknown_connection},
    {"AckOfUnsentPacket", [](const auto&, uint64_t id) { return BadAck(id); },
     &RefusedCounts::bad_ack},
    {"ConnectFromAnotherClient",
     [](const auto&, uint64_t) {
         return Seal(EncodeConnect(kChannelProtocolVersion, 4242, "intruder", 16));
     },
     &RefusedCounts::stranger},
    {"AcceptSentToTheHost",
     [](const auto&, uint64_t) {
         return Seal(EncodeAccept({kChannelProtocolVersion, 1, 2, "x", 16}));
     },
     &RefusedCounts::unknown_connection},
    {"OneBitFlipped",
     [](const auto& c, uint64_t) {
         auto d = c;
         d[d.size() / 2] ^= 0x10;
         return d;
     },
     &RefusedCounts::bad_crc},
    {"CheckValueFlipped",
     [](const auto& c, uint64_t) {
         auto d = c;
         d.back() ^= 0x01;
         return d;
     },
     &RefusedCounts::bad_crc},
    {"CutShort",
     [](const auto& c, uint64_t) { return std::vector<uint8_t>(c.begin(), c.end() - 1); },
     &RefusedCounts::bad_crc},
    {"Unsealed",
     [](const auto& c, uint64_t) { return std::vector<uint8_t>(c.begin(), c.end() - kSealSize); },
     &RefusedCounts::bad_crc},
    {"ShorterThanTheSeal",
     [](const auto&, uint64_t) {
         return std::vector<uint8_t>{4, 1};
     },
     &RefusedCounts::bad_crc},
};

class ChannelInputTable : public ChannelInput, public testing::WithParamInterface<InputCase> {};

TEST_P(ChannelInputTable, IsRefusedCountedAndHarmless) {
    const ChannelStats before = pair_.host.Stats();
    const auto datagram = GetParam().make(captured_, HostId());
    pair_.host.Receive(datagram, pair_.Now());
    const ChannelStats after = pair_.host.Stats();
    EXPECT_EQ(after.refused.*GetParam().counter, before.refused.*GetParam().counter + 1)
        << pair_.host.LastRefusal();
    EXPECT_FALSE(pair_.host.LastRefusal().empty());
    EXPECT_EQ(after.datagrams_in, before.datagrams_in + 1);
    EXPECT_EQ(after.messages_in, before.messages_in);
    ExpectStillWorking();
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelInputTable, testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Changes one byte, cuts, inserts or overwrites, as a damaged link or a fuzzer would.
void Mutate(std::vector<uint8_t>& d, std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            d[rng() % d.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
            break;
        case 1:
            d.resize(rng() % d.size());
            break;
        case 2:
            d.insert(d.begin() + rng() % d.size(), static_cast<uint8_t>(rng()));
            break;
        default:
            d[rng() % d.size()] = static_cast<uint8_t>(rng());
            break;
    }
}

// Mutated copies of real datagrams: whatever they do, the channel neither crashes nor reads
// out of bounds (the sanitizer build checks), and each lands in exactly one outcome. Even
// rounds mutate the body behind a fresh check value (reaching the decoder and the state
// machine); odd rounds damage the sealed datagram, which the check value must catch.
TEST_F(ChannelInput, MutatedDatagramsAreAlwaysHandled) {
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> seeds = {
        captured_, BadAck(HostId()), Seal(EncodeConnect(kChannelProtocolVersion, 7, "v", 16))};
    const ChannelStats before = pair_.host.Stats();
    uint64_t damaged = 0;
    for (int round = 0; round < 20000; ++round) {
        const auto& seed = seeds[rng() % seeds.size()];
        std::vector<uint8_t> d;
        if (round % 2 == 0) {
            d = Resealed(seed, [&](auto& body) { Mutate(body, rng); });
        } else {
            d = seed;
            Mutate(d, rng);
            if (d != seed) ++damaged;
        }
        pair_.host.Receive(d, pair_.Now());
    }
    const ChannelStats stats = pair_.host.Stats();
    EXPECT_GE(stats.datagrams_in, 20000u);
    // A damaged Connect whose protocol field changed is read for its prefix only (and refused).
    EXPECT_GE(stats.refused.bad_crc - before.refused.bad_crc, damaged * 95 / 100);
    EXPECT_TRUE(pair_.host.State() == ChannelState::Connected ||
                pair_.host.State() == ChannelState::Disconnected);
}

}  // namespace
}  // namespace talver::net
