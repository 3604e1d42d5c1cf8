#include <gtest/gtest.h>

#include "net/channel/LossRecovery.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;

class LossRecoveryTest : public testing::Test {
  protected:
    // With no acknowledgement delay added, the first timeout falls exactly initial_rto after
    // sending, which the timeout test relies on.
    static ChannelConfig Config() {
        ChannelConfig config;
        config.initial_rto = 100ms;
        config.min_rto = 10ms;
        config.max_ack_delay = 0ms;
        return config;
    }

    void SendAt(uint64_t number, TimePoint at) {
        SentPacket p;
        p.number = number;
        p.sent = at;
        p.bytes = 1200;
        // Each packet carries one segment with the packet's own number.
        p.segments = {number};
        recovery_.OnSent(p);
    }

    // Ranges include both ends: {1, 3} acknowledges 1, 2 and 3.
    static AckFrame Ack(std::vector<NumberRange> ranges) {
        AckFrame ack;
        ack.ranges = std::move(ranges);
        return ack;
    }

    static std::vector<uint64_t> Numbers(const std::vector<SentPacket>& packets) {
        std::vector<uint64_t> out;
        for (const auto& p : packets) out.push_back(p.number);
        return out;
    }

    LossRecovery recovery_{Config()};
    TimePoint t0_{std::chrono::seconds(10)};
};

TEST_F(LossRecoveryTest, ThreeLaterAcksDeclareALoss) {
    for (uint64_t n = 0; n < 5; ++n) SendAt(n, t0_);
    auto out = recovery_.OnAck(Ack({{1, 3}}), t0_ + 20ms);
    EXPECT_EQ(Numbers(out.acked), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(Numbers(out.lost), (std::vector<uint64_t>{0}));  // 3 - 0 >= 3
    EXPECT_EQ(recovery_.Rtt().Smoothed(), 20ms);
    EXPECT_EQ(recovery_.BytesInFlight(), 1200u);  // packet 4
}

TEST_F(LossRecoveryTest, TimeThresholdDeclaresALossLater) {
    SendAt(0, t0_);
    SendAt(1, t0_ + 1ms);
    // Packet 1 gives an RTT of 21 - 1 = 20 ms. It is only one number ahead of packet 0, short of
    // the packet threshold of 3, so only time can declare packet 0 lost.
    auto out = recovery_.OnAck(Ack({{1, 1}}), t0_ + 21ms);
    EXPECT_TRUE(out.lost.empty());
    const auto deadline = recovery_.Deadline();
    ASSERT_TRUE(deadline);
    EXPECT_EQ(*deadline, t0_ + 22500us);  // 9/8 of the 20 ms RTT after packet 0 left
    out = recovery_.OnTimer(*deadline);
    EXPECT_EQ(Numbers(out.lost), (std::vector<uint64_t>{0}));
    EXPECT_FALSE(recovery_.AnyInFlight());
}

TEST_F(LossRecoveryTest, TimeoutProbesAndBacksOff) {
    SendAt(0, t0_);
    SendAt(1, t0_);
    // No RTT has been measured yet, so the configured initial timeout applies.
    const TimePoint first = *recovery_.Deadline();
    EXPECT_EQ(first, t0_ + 100ms);
    auto out = recovery_.OnTimer(first);
    EXPECT_TRUE(out.probe);
    EXPECT_EQ(Numbers(out.lost), (std::vector<uint64_t>{0}));  // the oldest goes again
    SendAt(2, first);
    EXPECT_EQ(*recovery_.Deadline(), first + 200ms);  // doubled
    EXPECT_EQ(recovery_.Timeouts(), 1u);
    recovery_.OnAck(Ack({{2, 2}}), first + 5ms);
    SendAt(3, first + 5ms);
    EXPECT_LT(*recovery_.Deadline(), first + 5ms + 100ms);  // an ack resets the backoff
}

// Where the first timer after a flight goes: the tail probe, the retransmit timeout without its
// floor, while it comes before that timeout; the timeout itself when the probe would be later.
struct ProbeCase {
    const char* name;
    Duration rtt;   // the one RTT sample (variation half of it)
    Duration wait;  // from the last send to the first timer
    bool probe;     // the tail probe fires, not the retransmit timeout
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class TailProbeTable : public testing::TestWithParam<ProbeCase> {};

TEST_P(TailProbeTable, FiresBeforeTheTimeoutAndDeclaresNothing) {
    const ProbeCase& c = GetParam();
    ChannelConfig config;
    config.initial_rto = 100ms;
    config.min_rto = 50ms;
    config.max_rto = 2s;
    config.max_ack_delay = 5ms;
    LossRecovery recovery(config);
    const TimePoint t0{std::chrono::seconds(10)};
    SentPacket first;
    first.number = 0;
    first.sent = t0;
    first.bytes = 1200;
    recovery.OnSent(first);
    ASSERT_EQ(recovery.OnAck(AckFrame{0, {{0, 0}}}, t0 + c.rtt).acked.size(), 1u);
    SentPacket tail = first;
    tail.number = 1;
    tail.sent = t0 + c.rtt;
    recovery.OnSent(tail);
    const uint64_t window = recovery.Window();
    ASSERT_TRUE(recovery.Deadline());
    EXPECT_EQ(*recovery.Deadline() - tail.sent, c.wait);
    const auto out = recovery.OnTimer(*recovery.Deadline());
    EXPECT_TRUE(out.probe);
    EXPECT_EQ(out.lost.empty(), c.probe);
    EXPECT_EQ(recovery.TailProbes(), c.probe ? 1u : 0u);
    EXPECT_EQ(recovery.Timeouts(), c.probe ? 0u : 1u);
    EXPECT_EQ(recovery.BytesInFlight(), c.probe ? 1200u : 0u);
    EXPECT_EQ(recovery.Window() == window, c.probe);  // a timeout's loss cuts the window
}

INSTANTIATE_TEST_SUITE_P(
    Rtts, TailProbeTable,
    testing::Values(ProbeCase{"LoopbackWaitsTheGranularityAndAckDelay", 100us, 6100us, true},
                    ProbeCase{"ShortPathProbesUnderTheFloor", 4ms, 17ms, true},
                    ProbeCase{"AboveTheFloorTheTimeoutComesFirst", 30ms, 95ms, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A flight whose last packets were lost: the probe's acknowledgement shows the loss, no timeout
// runs, and the next probe waits for an acknowledgement.
TEST_F(LossRecoveryTest, TailProbeAckRevealsTheLostTail) {
    SendAt(0, t0_);
    recovery_.OnAck(Ack({{0, 0}}), t0_ + 2ms);  // RTT 2 ms, variation 1 ms: timeout 10 ms
    SendAt(1, t0_ + 2ms);
    SendAt(2, t0_ + 2ms);  // both lost
    const TimePoint probe_at = *recovery_.Deadline();
    EXPECT_EQ(probe_at, t0_ + 2ms + 6ms);
    auto out = recovery_.OnTimer(probe_at);
    EXPECT_TRUE(out.probe);
    EXPECT_TRUE(out.lost.empty());
    SendAt(3, probe_at);                                // the probe
    EXPECT_EQ(*recovery_.Deadline(), probe_at + 10ms);  // one probe a flight, then the timeout
    out = recovery_.OnAck(Ack({{3, 3}}), probe_at + 2ms);
    EXPECT_EQ(Numbers(out.acked), (std::vector<uint64_t>{3}));
    EXPECT_EQ(Numbers(out.lost), (std::vector<uint64_t>{1, 2}));  // older than 9/8 RTT
    EXPECT_EQ(recovery_.Timeouts(), 0u);
    SendAt(4, probe_at + 2ms);
    // The ack brought the probe back: 2 ms and four variations of 0.75 ms.
    EXPECT_EQ(*recovery_.Deadline(), probe_at + 2ms + 5ms);
}

TEST_F(LossRecoveryTest, LateAckOfALostPacketRaisesTheThreshold) {
    for (uint64_t n = 0; n < 8; ++n) SendAt(n, t0_);
    auto out = recovery_.OnAck(Ack({{2, 7}}), t0_ + 20ms);
    // The highest number acknowledged is 7, so packets 0 and 1 trail it by 7 and 6, both past the
    // threshold of 3.
    EXPECT_EQ(Numbers(out.lost), (std::vector<uint64_t>{0, 1}));
    out = recovery_.OnAck(Ack({{0, 7}}), t0_ + 21ms);  // they were only reordered
    // The second acknowledgement covers 2 to 7 again, but only the packets not reported before
    // come back as acked.
    EXPECT_EQ(Numbers(out.acked), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(recovery_.SpuriousLosses(), 2u);
    EXPECT_EQ(recovery_.PacketThreshold(), 8u);  // packet 0 was declared with 7 acknowledged
}

TEST(CongestionWindow, GrowsShrinksOncePerEpisodeAndStaysInBounds) {
    const TimePoint t{std::chrono::seconds(1)};
    // The arguments are the datagram size, the starting window, and its lower and upper bounds.
    CongestionWindow window(1000, 10000, 2000, 50000);
    window.OnAcked(1000, t);
    EXPECT_EQ(window.Window(), 11000u);  // slow start: one datagram per datagram acked
    // The first time is when the packet was sent, the second when its loss was noticed. The cut
    // leaves 70 percent: 11000 becomes 7700.
    window.OnLost(t, t + 1ms);
    EXPECT_EQ(window.Window(), 7700u);
    window.OnLost(t, t + 2ms);  // sent before the episode began: no second cut
    EXPECT_EQ(window.Window(), 7700u);
    window.OnAcked(7700, t);  // sent before the episode: no growth either
    EXPECT_EQ(window.Window(), 7700u);
    // Sent after the episode began at t + 1ms, so this acknowledgement counts towards growth.
    window.OnAcked(7700, t + 4ms);  // one window acknowledged: one datagram more
    EXPECT_EQ(window.Window(), 8700u);
    window.OnTimeout(t + 5ms);
    EXPECT_EQ(window.Window(), 2000u);
    for (int k = 0; k < 5000; ++k) window.OnAcked(1000, t + 10ms);
    EXPECT_EQ(window.Window(), 50000u);
    // 49000 + 1000 just fills the window of 50000; one byte more does not fit.
    EXPECT_TRUE(window.CanSend(49000, 1000));
    EXPECT_FALSE(window.CanSend(49001, 1000));
}

TEST(CongestionWindow, SpuriousLossesUndoTheirDecrease) {
    const TimePoint t{std::chrono::seconds(1)};
    CongestionWindow window(1000, 10000, 2000, 50000);
    window.OnLost(t, t + 1ms);
    window.OnLost(t, t + 2ms);  // a second loss in the same episode
    EXPECT_EQ(window.Window(), 7000u);
    // The episode cut the window once for two losses, so both must prove spurious, each reported
    // with the time its OnLost call gave, before 7000 goes back to 10000.
    window.OnSpurious(t + 1ms);
    EXPECT_EQ(window.Window(), 7000u);  // one loss of the episode is still real
    window.OnSpurious(t + 2ms);
    EXPECT_EQ(window.Window(), 10000u);
    window.OnTimeout(t + 3ms);
    window.OnSpurious(t + 3ms);  // a timeout's collapse is never undone
    EXPECT_EQ(window.Window(), 2000u);
}

// Packets sent after others were settled (whose records the tracker reuses) report their own
// number, time, size and segments when acknowledged or declared lost, whether they carried a
// few segments or more than fit inline.
TEST_F(LossRecoveryTest, PacketsAfterSettledOnesKeepTheirOwnRecord) {
    uint64_t number = 0;
    const auto send = [&](size_t segments, TimePoint at) {
        SentPacket p;
        p.number = number++;
        p.sent = at;
        p.bytes = 100 + segments;
        for (size_t k = 0; k < segments; ++k) p.segments.push_back(1000 * p.number + k);
        recovery_.OnSent(std::move(p));
    };
    const auto expect_own = [](const SentPacket& p, size_t segments) {
        EXPECT_EQ(p.bytes, 100 + segments) << "packet " << p.number;
        ASSERT_EQ(p.segments.size(), segments) << "packet " << p.number;
        for (size_t k = 0; k < segments; ++k) EXPECT_EQ(p.segments.begin()[k], 1000 * p.number + k);
    };
    TimePoint now = t0_;
    for (int round = 0; round < 100; ++round) {  // more rounds than spare records are kept
        const size_t segments = round % 7;       // 0 to 6: inline and beyond
        send(segments, now);
        send(segments + 1, now);
        now += 1ms;
        const auto& out = recovery_.OnAck(Ack({{number - 2, number - 1}}), now);
        ASSERT_EQ(Numbers(out.acked), (std::vector<uint64_t>{number - 2, number - 1}));
        expect_own(out.acked[0], segments);
        expect_own(out.acked[1], segments + 1);
    }
    for (int k = 0; k < 4; ++k) send(5, now);  // the first of them is lost: three acked after
    const auto& out = recovery_.OnAck(Ack({{number - 3, number - 1}}), now + 1ms);
    ASSERT_EQ(Numbers(out.lost), (std::vector<uint64_t>{number - 4}));
    expect_own(out.lost[0], 5);
    EXPECT_FALSE(recovery_.AnyInFlight());
}

}  // namespace
}  // namespace talver::net
