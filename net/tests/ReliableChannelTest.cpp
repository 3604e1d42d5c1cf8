#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/channel/ReliableChannel.h"
#include "net/tests/ChannelPair.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using test::ChannelPair;
using test::SimLinkConfig;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kBigMessage = 2 << 20;  // sanitizers are slow: a smaller big message
#else
constexpr size_t kBigMessage = 20 << 20;  // well above any saved game
#endif

// Returns `size` bytes that differ from message to message (`tag`) and position to position.
std::vector<uint8_t> Pattern(size_t size, uint32_t tag) {
    std::vector<uint8_t> out(size);
    // A 32-bit xorshift generator steps once per byte and gives its low byte. The added 1 keeps
    // tag 0 from starting at zero, a state that xorshift can't leave: tag 0 starts at 1, steps to
    // 0x42021 and yields 0x21 first. For one tag, a longer pattern begins with the shorter one, so
    // messages that must be told apart by content need different tags.
    uint32_t x = tag * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

// ---- handshake ----------------------------------------------------------------------------

TEST(ReliableChannelHandshake, ConnectsAndExchangesProgramVersions) {
    ChannelPair pair;
    ASSERT_TRUE(pair.Connect());
    // Each end's Connected event carries the version text of the other end, not its own.
    EXPECT_EQ(ChannelPair::Find(pair.host_events, ChannelEventKind::Connected)->text, "client 1.0");
    EXPECT_EQ(ChannelPair::Find(pair.client_events, ChannelEventKind::Connected)->text, "host 1.0");
    EXPECT_EQ(pair.host.State(), ChannelState::Connected);
    EXPECT_EQ(pair.client.PeerVersion(), "host 1.0");
}

// With six datagrams in ten lost, the request and its answer both depend on repeats. The final
// count of 1 shows that the resends did not hand the message over twice.
TEST(ReliableChannelHandshake, SurvivesLossOfConnectAndAccept) {
    SimLinkConfig lossy;
    lossy.loss = 0.6;
    ChannelPair pair(lossy, 5);
    ASSERT_TRUE(pair.Connect());
    ASSERT_TRUE(pair.client.Send({1, 2, 3}, pair.Now()));
    ASSERT_TRUE(pair.Run([&] { return !ChannelPair::Messages(pair.host_events).empty(); }));
    EXPECT_EQ(ChannelPair::Messages(pair.host_events).size(), 1u);
}

TEST(ReliableChannelHandshake, TheHostAnswersAgainUntilTheClientIsHeard) {
    const Duration start = std::chrono::duration_cast<Duration>(ChannelPair().Now() - TimePoint{});
    SimLinkConfig to_host;  // the first connect request arrives, then nothing for 5 s
    to_host.outage_at = start + 15ms;
    to_host.outage_for = 5s;
    SimLinkConfig to_client;  // the host's first answer is lost
    to_client.outage_at = start;
    to_client.outage_for = 100ms;
    ChannelPair pair(to_host, to_client, 1, test::TestConfig("host 1.0"),
                     test::TestConfig("client 1.0"));
    pair.client.Connect(pair.Now());
    ASSERT_TRUE(pair.Run(
        [&] { return ChannelPair::Has(pair.client_events, ChannelEventKind::Connected); }, 3s));
    EXPECT_TRUE(ChannelPair::Has(pair.host_events, ChannelEventKind::Connected));
    // Once the client's packets reach the host, the host stops answering the request.
    ASSERT_TRUE(pair.client.Send({7}, pair.Now()));
    ASSERT_TRUE(pair.Run([&] { return !ChannelPair::Messages(pair.host_events).empty(); }, 30s));
    const uint64_t extra = pair.client.Stats().refused.duplicate;
    pair.Run([] { return false; }, 20s);
    EXPECT_EQ(pair.client.Stats().refused.duplicate, extra);
    EXPECT_EQ(pair.host.State(), ChannelState::Connected);
    EXPECT_EQ(pair.client.State(), ChannelState::Connected);
}

TEST(ReliableChannelHandshake, MismatchedProtocolIsRefusedWithReason) {
    auto client_config = test::TestConfig("client 2.0");
    // The protocol number is a setting of the channel, so one program can play both sides of a
    // mismatch.
    client_config.protocol_version = kChannelProtocolVersion + 1;
    ChannelPair pair({}, 1, test::TestConfig("host 1.0"), client_config);
    pair.client.Connect(pair.Now());
    ASSERT_TRUE(pair.Run(
        [&] { return ChannelPair::Has(pair.client_events, ChannelEventKind::Disconnected); }));
    // The same refusal shows up differently at the two ends: the client's attempt is over, so it
    // gets Disconnected, while the host only notes Refused and stays available. Each text names
    // the version of the other end.
    const ChannelEvent* client =
        ChannelPair::Find(pair.client_events, ChannelEventKind::Disconnected);
    EXPECT_EQ(client->reason, DisconnectReason::ProtocolMismatch);
    EXPECT_THAT(client->text, testing::HasSubstr("host 1.0"));
    EXPECT_THAT(client->text,
                testing::HasSubstr("speaks protocol " + std::to_string(kChannelProtocolVersion)));
    const ChannelEvent* host = ChannelPair::Find(pair.host_events, ChannelEventKind::Refused);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->reason, DisconnectReason::ProtocolMismatch);
    EXPECT_THAT(host->text, testing::HasSubstr("client 2.0"));
    EXPECT_FALSE(ChannelPair::Has(pair.host_events, ChannelEventKind::Connected));
    EXPECT_EQ(pair.host.State(), ChannelState::Idle);  // still waiting for a proper client
}

// A program of an older protocol sends its request without this protocol's check value; the
// host still reads the fixed prefix and tells it what it speaks.
TEST(ReliableChannelHandshake, UnsealedRequestOfAnotherProtocolIsToldWhatTheHostSpeaks) {
    ReliableChannel host(Role::Host, test::TestConfig("host 1.0"), test::SeededRandom(1));
    const TimePoint now{};
    // The request goes in without Seal, unlike those in the flood test below. 77 is the client id,
    // which the answer has to repeat.
    host.Receive(EncodeConnect(kChannelProtocolVersion - 1, 77, "old 0.9", 16), now);
    EXPECT_FALSE(host.PollDatagram(now));  // the answer goes to the sender, not to a peer
    const auto answer = host.PollAnswer();
    ASSERT_TRUE(answer);
    // The answer itself does carry a check value, so it has to pass Unseal before it can be
    // decoded.
    const auto body = Unseal(*answer);
    ASSERT_TRUE(body);
    // std::get throws if the datagram decodes to another type, which fails the test as well.
    const auto refuse = std::get<RefuseDatagram>(DecodeDatagram(*body));
    EXPECT_EQ(refuse.protocol, kChannelProtocolVersion);
    EXPECT_EQ(refuse.client_id, 77u);
    EXPECT_EQ(refuse.reason, RefuseCode::ProtocolVersion);
    const auto event = host.PollEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ChannelEventKind::Refused);
    EXPECT_THAT(event->text, testing::HasSubstr("old 0.9"));
}

// The first requests arrive damaged: one in its protocol field (the host reads another protocol
// and refuses it, naming the client's own), one elsewhere (refused for its check value). The
// client asks again and connects.
TEST(ReliableChannelHandshake, DamagedRequestsAreAskedAgain) {
    ChannelPair pair;
    int connects = 0;
    pair.net.TapAtoB([&](std::vector<uint8_t>& d) {
        // The tap sees the other client datagrams too; they must pass untouched and uncounted, or
        // the numbers below would shift.
        if (d[0] != static_cast<uint8_t>(DatagramType::Connect)) return;
        if (++connects == 1) d[1] ^= 0x04;
        if (connects == 2) d[100] ^= 0x01;
    });
    ASSERT_TRUE(pair.Connect());
    // Request 1 fails on its protocol, request 2 on its check value, and request 3 is the first to
    // arrive whole. bad_crc stays at 1 because the protocol field of request 1 is judged before
    // its check value.
    EXPECT_EQ(connects, 3);
    EXPECT_EQ(pair.host.Stats().refused.bad_crc, 1u);
    EXPECT_TRUE(ChannelPair::Has(pair.host_events, ChannelEventKind::Refused));
    // A refusal that names the client's own protocol makes no sense as a mismatch, so the client
    // must go on asking. A real mismatch, as in MismatchedProtocolIsRefusedWithReason, does end
    // the attempt.
    EXPECT_FALSE(ChannelPair::Has(pair.client_events, ChannelEventKind::Disconnected));
}

TEST(ReliableChannelHandshake, GivesUpWhenNoHostAnswers) {
    SimLinkConfig dead;
    dead.loss = 1.0;
    ChannelPair pair(dead);
    pair.client.Connect(pair.Now());
    const TimePoint start = pair.Now();
    ASSERT_TRUE(pair.Run(
        [&] { return ChannelPair::Has(pair.client_events, ChannelEventKind::Disconnected); }));
    EXPECT_EQ(ChannelPair::Find(pair.client_events, ChannelEventKind::Disconnected)->reason,
              DisconnectReason::ConnectFailed);
    // An exact match is possible because the clock is simulated and does not move between Connect
    // and the reading of start.
    EXPECT_EQ(pair.Now() - start, 10s);
    // Sent counts a datagram before the link decides its fate, so the repeats show here although
    // the link loses them all.
    EXPECT_GE(pair.net.AtoB().Sent(), 4u);  // the request was repeated with backoff
}

TEST(ReliableChannelHandshake, SecondClientIsTurnedAwayAsBusy) {
    ChannelPair pair;
    ASSERT_TRUE(pair.Connect());
    // The intruder is not attached to the simulated network. Its request and the host's reply are
    // carried across by hand, which also shows which of the host's two outlets the reply uses.
    ReliableChannel intruder(Role::Client, test::TestConfig("other"), test::SeededRandom(99));
    intruder.Connect(pair.Now());
    pair.host.Receive(*intruder.PollDatagram(pair.Now()), pair.Now());
    EXPECT_FALSE(pair.host.PollDatagram(pair.Now()));  // nothing towards the connected client
    auto answer = pair.host.PollAnswer();
    ASSERT_TRUE(answer);
    intruder.Receive(*answer, pair.Now());
    auto event = intruder.PollEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->reason, DisconnectReason::Busy);
    EXPECT_EQ(pair.host.State(), ChannelState::Connected);
}

// A flood of connect requests from strangers (a second client, or another protocol) while a
// client is served: each is counted, but only a few are answered and reported, and their
// version texts arrive with control characters escaped.
TEST(ReliableChannelHandshake, StrangersAreAnsweredAndReportedAtABoundedRate) {
    ChannelPair pair;
    ASSERT_TRUE(pair.Connect());
    // The bound below is worked out from default settings, so it fits only while the host under
    // test keeps the default stranger limits.
    const ChannelConfig config;
    const TimePoint start = pair.Now();
    const int requests = 20000;
    uint64_t answers = 0;
    for (int k = 0; k < requests; ++k) {
        // Odd k speaks the host's own protocol and is turned away because a client is already
        // served; even k speaks a foreign one. Both kinds must share one limit, since the bound
        // below covers their sum.
        const uint32_t protocol = k % 2 ? kChannelProtocolVersion : kChannelProtocolVersion + 5;
        // The client id changes with k, so the requests don't look like one client repeating
        // itself.
        const auto connect =
            Seal(EncodeConnect(protocol, 1000 + k, "evil\n[host] net: forged", 16));
        // Only the time handed to the host advances here; the simulated network stands still.
        // Answers are polled after each request, so they are counted as they arise.
        pair.host.Receive(connect, start + k * 500us);  // ten seconds of requests
        while (pair.host.PollAnswer()) ++answers;
    }
    const Duration span = requests * 500us;
    // The most a limiter may let through: the full burst, one more for each whole interval in the
    // span, and one for rounding. With a burst of 5 and an interval of 1 s, say, ten seconds would
    // allow 5 + 10 + 1 = 16 answers.
    const uint64_t most = config.stranger_burst + span / config.stranger_interval + 1;
    EXPECT_GT(answers, 0u);
    EXPECT_LE(answers, most);
    // Requests that got no answer are counted too, so the limit hides nothing from the statistics.
    EXPECT_EQ(pair.host.Stats().refused.stranger, static_cast<uint64_t>(requests));
    EXPECT_EQ(pair.host.Stats().answers_out, answers);
    // The host was fed directly, so its events have to be collected before host_events can be
    // searched. The pointers gathered next refer to elements of that container and are used before
    // anything can add to it.
    pair.Drain();
    std::vector<const ChannelEvent*> refused;
    for (const auto& e : pair.host_events) {
        if (e.kind == ChannelEventKind::Refused) refused.push_back(&e);
    }
    // Answers and reports go together: a request that is not answered leaves no event of its own.
    EXPECT_EQ(refused.size(), answers);
    ASSERT_FALSE(refused.empty());
    for (const ChannelEvent* e : refused) {
        // The expected text holds a backslash and the letter n, not a line break. A raw line break
        // would let a stranger's version text start what looks like a new log line.
        EXPECT_THAT(e->text, testing::HasSubstr("evil\\n[host]"));
        EXPECT_EQ(e->text.find('\n'), std::string::npos);
    }
    // Unanswered requests are summed up in the text of a later report, so the last one has to
    // mention them.
    EXPECT_THAT(refused.back()->text, testing::HasSubstr("earlier requests went unanswered"));
    EXPECT_EQ(pair.host.State(), ChannelState::Connected);
}

// ---- delivery -----------------------------------------------------------------------------

struct LinkCase {
    const char* name;    // test name
    SimLinkConfig link;  // both directions
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the raw bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

SimLinkConfig Link(double loss, double duplicate, double reorder, Duration jitter,
                   double corrupt = 0) {
    // Settings not passed in keep their defaults: 10 ms latency, 7 ms hold for reordered datagrams
    // and no bandwidth limit. The first three arguments are all double, so the compiler won't
    // notice if they are swapped.
    SimLinkConfig link;
    link.corrupt = corrupt;
    link.loss = loss;
    link.duplicate = duplicate;
    link.reorder = reorder;
    link.jitter = jitter;
    return link;
}

// The plain TESTs below share this suite name but not the fixture. That works because the
// parameterised tests are registered with a prefix, as Links/ReliableChannelDelivery.
class ReliableChannelDelivery : public testing::TestWithParam<LinkCase> {};

// Both ends send a mix of empty, small and multi-datagram messages and log lines at once;
// each arrives exactly once, whole and in order.
TEST_P(ReliableChannelDelivery, EveryMessageArrivesOnceInOrderWhole) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        ChannelPair pair(GetParam().link, seed);
        ASSERT_TRUE(pair.Connect());
        std::vector<std::vector<uint8_t>> to_host, to_client;
        for (uint32_t i = 0; i < 120; ++i) {
            // Every seventh message is empty, other multiples of 5 stay below 9000 bytes and the
            // rest below 300. For example, i = 1 gives 7919 % 300 = 119 and i = 5 gives 39595 %
            // 9000 = 3595. The other direction adds one byte, so its messages are never empty and
            // the two streams differ in length.
            const size_t size = (i % 7 == 0) ? 0 : (i * 7919) % (i % 5 == 0 ? 9000 : 300);
            to_host.push_back(Pattern(size, i));
            to_client.push_back(Pattern(size + 1, i + 1000));
            ASSERT_TRUE(pair.client.Send(to_host.back(), pair.Now()));
            ASSERT_TRUE(pair.host.Send(to_client.back(), pair.Now()));
            if (i % 10 == 0) pair.client.SendLog("строка " + std::to_string(i), pair.Now());
            // Time moves after every third message, so sending overlaps with arrivals and
            // acknowledgements rather than forming one burst.
            if (i % 3 == 0) pair.net.Advance(3ms);
        }
        // The condition uses >= so that a surplus message also ends the run, and the comparisons
        // below then show it. With == the run could step past the wanted count and end only at its
        // time limit.
        ASSERT_TRUE(pair.Run([&] {
            return ChannelPair::Messages(pair.host_events).size() >= to_host.size() &&
                   ChannelPair::Messages(pair.client_events).size() >= to_client.size();
        })) << "seed "
            << seed;
        pair.net.Advance(2s);  // late duplicates must not produce anything
        pair.Drain();
        EXPECT_EQ(ChannelPair::Messages(pair.host_events), to_host) << "seed " << seed;
        EXPECT_EQ(ChannelPair::Messages(pair.client_events), to_client) << "seed " << seed;
        std::vector<std::string> logs;
        for (const auto& e : pair.host_events) {
            if (e.kind == ChannelEventKind::Log) logs.push_back(e.text);
        }
        // Lines went out for i = 0, 10, ... 110, which makes 12. The run waits for messages only,
        // but the last line was sent before messages 111 to 119.
        ASSERT_EQ(logs.size(), 12u);
        EXPECT_EQ(logs.front(), "строка 0");
        EXPECT_EQ(logs.back(), "строка 110");
        EXPECT_FALSE(ChannelPair::Has(pair.client_events, ChannelEventKind::Log));
        EXPECT_EQ(pair.host.State(), ChannelState::Connected);
    }
}

// The name function turns each case name into the end of a test name. GoogleTest wants these
// unique and made of letters, digits and underscores, so a new case can't be called "Loss 10%".
INSTANTIATE_TEST_SUITE_P(Links, ReliableChannelDelivery,
                         testing::Values(LinkCase{"Clean", Link(0, 0, 0, 0ms)},
                                         LinkCase{"Loss10", Link(0.10, 0, 0, 2ms)},
                                         LinkCase{"Loss30", Link(0.30, 0, 0, 0ms)},
                                         LinkCase{"Duplicates", Link(0, 0.3, 0, 0ms)},
                                         LinkCase{"Reordering", Link(0, 0, 0.3, 8ms)},
                                         LinkCase{"Everything", Link(0.15, 0.1, 0.2, 5ms)},
                                         LinkCase{"BitFlips", Link(0, 0, 0, 0ms, 0.2)},
                                         LinkCase{"EverythingAndBitFlips",
                                                  Link(0.15, 0.1, 0.2, 5ms, 0.1)}),
                         [](const auto& info) { return std::string(info.param.name); });

// One flipped bit anywhere in a datagram: the check value catches it, the datagram is refused
// whole (nothing of it reaches the decoder) and what it carried is sent again.
TEST(ReliableChannelDelivery, DamagedDatagramsAreRefusedAndSentAgain) {
    ChannelPair pair(Link(0, 0, 0, 1ms, 0.25), 4);
    ASSERT_TRUE(pair.Connect());
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < 40; ++i) {
        // Sizes run from 50 to 3833 bytes, so both short and longer messages meet the damage.
        sent.push_back(Pattern(50 + i * 97, i));
        ASSERT_TRUE(pair.client.Send(sent.back(), pair.Now()));
        ASSERT_TRUE(pair.host.Send(sent.back(), pair.Now()));
    }
    ASSERT_TRUE(pair.Run([&] {
        return ChannelPair::Messages(pair.host_events).size() == sent.size() &&
               ChannelPair::Messages(pair.client_events).size() == sent.size();
    }));
    EXPECT_EQ(ChannelPair::Messages(pair.host_events), sent);
    EXPECT_EQ(ChannelPair::Messages(pair.client_events), sent);
    for (const ReliableChannel* end : {&pair.host, &pair.client}) {
        const ChannelStats stats = end->Stats();
        EXPECT_GT(stats.refused.bad_crc, 0u);
        // A damaged datagram that got past the check value would probably show up here as
        // malformed or truncated.
        EXPECT_EQ(stats.refused.malformed + stats.refused.truncated, 0u);
        EXPECT_GT(stats.retransmits, 0u);
    }
    // Every damaged datagram that arrived was refused (a last one or two may still be on the way).
    for (const auto& [end, link] :
         {std::pair{&pair.host, &pair.net.AtoB()}, std::pair{&pair.client, &pair.net.BtoA()}}) {
        // The link counts damage when a datagram is sent, the channel when it arrives, so refusals
        // can lag but not lead. This relies on a link without loss or duplicates, where one
        // damaged datagram means at most one refusal.
        EXPECT_LE(end->Stats().refused.bad_crc, link->Corrupted());
        EXPECT_GE(end->Stats().refused.bad_crc + 2, link->Corrupted());
    }
}

TEST(ReliableChannelDelivery, BigMessageCrossesTwentyPercentLoss) {
    SimLinkConfig lossy;
    lossy.loss = 0.20;
    lossy.jitter = 2ms;
    ChannelPair pair(lossy, 11);
    ASSERT_TRUE(pair.Connect());
    const auto big = Pattern(kBigMessage, 42);
    ASSERT_TRUE(pair.host.Send(big, pair.Now()));
    // The one-byte message is queued behind the big one and must not overtake it, even while parts
    // of the big one are being resent.
    ASSERT_TRUE(pair.host.Send({7}, pair.Now()));
    // The 3600 s are simulated time, an upper limit for the transfer and not a wait in real time.
    ASSERT_TRUE(
        pair.Run([&] { return ChannelPair::Messages(pair.client_events).size() == 2; }, 3600s));
    const auto messages = ChannelPair::Messages(pair.client_events);
    EXPECT_TRUE(messages[0] == big);
    EXPECT_EQ(messages[1], std::vector<uint8_t>{7});
    const ChannelStats stats = pair.host.Stats();
    // A tenth is half the loss rate, which leaves room for chance: of 1,000 segments, more than
    // 100 must be resends. The check proves that the loss really hit the transfer.
    EXPECT_GT(stats.retransmits, stats.segments_out / 10);
    EXPECT_EQ(pair.client.Stats().refused.malformed, 0u);
}

// A connected pair whose client's retransmit timeout is far behind its tail probe, with a few
// messages exchanged so that the client knows the RTT (10 ms each way, no jitter).
class TailProbe : public testing::Test {
  protected:
    static ChannelConfig ClientConfig() {
        ChannelConfig config = test::TestConfig("client 1.0");
        config.min_rto = 500ms;
        return config;
    }

    void SetUp() override {
        ASSERT_TRUE(pair_.Connect());
        for (uint8_t k = 0; k < 5; ++k) SendAndDeliver({k});
        pair_.net.TapAtoB([this](std::vector<uint8_t>& d) {
            if (d.size() > 100 && ++data_datagrams_ == drop_data_) d.clear();  // lost on the way
            if (after_message_ && ++client_datagrams_ == 2) probe_sent_ = pair_.Now();
        });
        pair_.net.TapBtoA([this](std::vector<uint8_t>& d) {
            if (drop_acks_ && !probe_sent_) d.clear();
        });
    }

    void SendAndDeliver(std::vector<uint8_t> message) {
        const size_t before = ChannelPair::Messages(pair_.host_events).size();
        ASSERT_TRUE(pair_.client.Send(std::move(message), pair_.Now()));
        after_message_ = true;
        ASSERT_TRUE(pair_.Run([&] {
            return ChannelPair::Messages(pair_.host_events).size() == before + 1 &&
                   pair_.client.Stats().bytes_in_flight == 0;
        }));
    }

    ChannelPair pair_{SimLinkConfig{}, 5, test::TestConfig("host 1.0"), ClientConfig()};
    int drop_data_ = 0;                    // which data datagram of the client is lost (0: none)
    int data_datagrams_ = 0;               // data datagrams of the client seen
    bool drop_acks_ = false;               // the host's datagrams are lost until the probe goes out
    bool after_message_ = false;           // the message under test was queued
    int client_datagrams_ = 0;             // client datagrams since then
    std::optional<TimePoint> probe_sent_;  // when the second of them went out
};

// The last datagram of a message is lost: the probe's acknowledgement shows the gap and the
// datagram goes again long before the retransmit timeout.
TEST_F(TailProbe, RepairsALostLastDatagramBeforeTheTimeout) {
    drop_data_ = 3;  // the last of three
    after_message_ = false;
    const TimePoint start = pair_.Now();
    SendAndDeliver(Pattern(3000, 1));
    EXPECT_LT(pair_.Now() - start, 150ms);
    const ChannelStats stats = pair_.client.Stats();
    EXPECT_EQ(stats.timeouts, 0u);
    EXPECT_EQ(stats.tail_probes, 1u);
    EXPECT_EQ(stats.retransmits, 1u);
    EXPECT_EQ(ChannelPair::Messages(pair_.host_events).back(), Pattern(3000, 1));
}

// Everything arrived but its acknowledgements were lost: the probe is a Ping, which the peer
// acknowledges at once instead of after its ack delay, and nothing goes again.
TEST_F(TailProbe, PingIsAcknowledgedAtOnce) {
    drop_acks_ = true;
    after_message_ = false;
    client_datagrams_ = 0;
    SendAndDeliver({9});
    ASSERT_TRUE(probe_sent_);
    EXPECT_EQ(pair_.Now() - *probe_sent_, 20ms);  // there and back, no ack delay
    const ChannelStats stats = pair_.client.Stats();
    EXPECT_EQ(stats.timeouts, 0u);
    EXPECT_EQ(stats.tail_probes, 1u);
    EXPECT_EQ(stats.retransmits, 0u);
}

// A 10 MB/s bottleneck with a 64 KB queue: the congestion window keeps the queue from
// overflowing most of the time instead of flooding it.
TEST(ReliableChannelDelivery, BigMessageDoesNotFloodABottleneck) {
    SimLinkConfig narrow;
    narrow.latency = 20ms;
    narrow.bytes_per_second = 10'000'000;
    // The queue holds 65,536 bytes, about 6.5 ms at this rate. A round trip of at least 40 ms has
    // room for some 400,000 bytes, so a sender that releases much more than that at once overruns
    // the queue.
    narrow.queue_bytes = 64 << 10;
    ChannelPair pair(narrow, 3);
    ASSERT_TRUE(pair.Connect());
    const auto big = Pattern(4 << 20, 9);
    ASSERT_TRUE(pair.client.Send(big, pair.Now()));
    ASSERT_TRUE(
        pair.Run([&] { return ChannelPair::Messages(pair.host_events).size() == 1; }, 600s));
    EXPECT_TRUE(ChannelPair::Messages(pair.host_events)[0] == big);
    const auto& link = pair.net.AtoB();
    // Fewer than one datagram in twenty may be dropped at the queue. Multiplying avoids the
    // rounding of an integer division: 1,000 sent allow 49 drops, since 50 * 20 is no longer below
    // 1,000.
    EXPECT_LT(link.QueueDrops() * 20, link.Sent())
        << link.QueueDrops() << " of " << link.Sent() << " dropped at the queue";
}

// ---- acknowledgements ---------------------------------------------------------------------

struct AckCase {
    const char* name;
    int messages;  // queued by the client at once
    size_t size;   // bytes each
};

class ReliableChannelAcks : public testing::TestWithParam<AckCase> {};

// The host never answers: its acknowledgement goes alone, within its ack delay, and the
// client neither retransmits nor probes. Small messages share one packet, whose buffer grows
// past the size first expected for it.
TEST_P(ReliableChannelAcks, ReachTheSenderWithoutAnAnswer) {
    ChannelPair pair;
    ASSERT_TRUE(pair.Connect());
    const TimePoint start = pair.Now();
    for (int k = 0; k < GetParam().messages; ++k) {
        pair.client.Send(Pattern(GetParam().size, static_cast<uint32_t>(k)), start);
    }
    ASSERT_TRUE(pair.Run([&] {
        return ChannelPair::Messages(pair.host_events).size() ==
                   static_cast<size_t>(GetParam().messages) &&
               pair.client.Stats().bytes_in_flight == 0;
    }));
    EXPECT_LE(pair.Now() - start, 26ms);  // there and back on the 10 ms link, 5 ms ack delay
    const ChannelStats stats = pair.client.Stats();
    EXPECT_EQ(stats.retransmits, 0u);
    EXPECT_EQ(stats.tail_probes, 0u);
    EXPECT_EQ(stats.timeouts, 0u);
    const auto got = ChannelPair::Messages(pair.host_events);
    for (int k = 0; k < GetParam().messages; ++k) {
        EXPECT_EQ(got[static_cast<size_t>(k)], Pattern(GetParam().size, static_cast<uint32_t>(k)));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReliableChannelAcks,
                         testing::Values(AckCase{"OneSmallMessage", 1, 32},
                                         AckCase{"TwoSmallMessages", 2, 32},
                                         AckCase{"ManySmallMessagesInOnePacket", 30, 20},
                                         AckCase{"MessagesOfManyPackets", 5, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Question and answer: each answer carries the acknowledgement of its question and each
// question that of the last answer, so a round trip costs two datagrams and no more; only the
// last answer's acknowledgement goes alone, after the ack delay.
TEST(ReliableChannelAcksRide, OnTheAnswersOfAPingPong) {
    ChannelPair pair;
    ASSERT_TRUE(pair.Connect());
    const uint64_t host_before = pair.host.Stats().datagrams_out;
    const uint64_t client_before = pair.client.Stats().datagrams_out;
    constexpr int kRounds = 20;
    size_t answered = 0, asked = 0;
    const auto step = [&] {
        const size_t questions = ChannelPair::Messages(pair.host_events).size();
        const size_t answers = ChannelPair::Messages(pair.client_events).size();
        if (questions > answered) {
            pair.host.Send({static_cast<uint8_t>(answered++)}, pair.Now());
            pair.net.Flush();
        }
        if (answers == asked && asked < kRounds) {
            pair.client.Send({static_cast<uint8_t>(asked++)}, pair.Now());
            pair.net.Flush();
        }
        return answers == kRounds;
    };
    ASSERT_TRUE(pair.Run(step));
    pair.net.Advance(100ms);
    pair.Drain();
    EXPECT_EQ(pair.host.Stats().datagrams_out - host_before, uint64_t{kRounds});
    EXPECT_EQ(pair.client.Stats().datagrams_out - client_before, uint64_t{kRounds} + 1);
    EXPECT_EQ(pair.client.Stats().bytes_in_flight, 0u);
    EXPECT_EQ(pair.host.Stats().bytes_in_flight, 0u);
    EXPECT_EQ(pair.client.Stats().tail_probes + pair.host.Stats().tail_probes, 0u);
}

// ---- liveness -----------------------------------------------------------------------------

TEST(ReliableChannelLiveness, IdleConnectionStaysUpOnKeepAlives) {
    ChannelPair pair;
    ASSERT_TRUE(pair.Connect());
    // Twelve times the ten seconds after which silence ends a connection, so the ends stay up only
    // if they keep hearing from each other.
    pair.net.Advance(120s);
    pair.Drain();
    EXPECT_EQ(pair.host.State(), ChannelState::Connected);
    EXPECT_EQ(pair.client.State(), ChannelState::Connected);
    EXPECT_LT(pair.net.AtoB().Sent(), 200u);  // pings every few seconds, not a flood
}

TEST(ReliableChannelLiveness, SilenceIsDetectedAfterTenSeconds) {
    ChannelPair pair;
    ASSERT_TRUE(pair.Connect());
    ASSERT_TRUE(pair.host.Send(Pattern(50000, 1), pair.Now()));  // data in flight when cut
    pair.net.Advance(5ms);
    SimLinkConfig dead;
    dead.loss = 1.0;
    // Reconfigure keeps the datagrams already on the link, so a few may still arrive after the
    // cut.
    pair.net.AtoB().Reconfigure(dead);
    pair.net.BtoA().Reconfigure(dead);
    const TimePoint cut = pair.Now();
    ASSERT_TRUE(pair.Run([&] {
        return ChannelPair::Has(pair.host_events, ChannelEventKind::Disconnected) &&
               ChannelPair::Has(pair.client_events, ChannelEventKind::Disconnected);
    }));
    for (const auto* events : {&pair.host_events, &pair.client_events}) {
        EXPECT_EQ(ChannelPair::Find(*events, ChannelEventKind::Disconnected)->reason,
                  DisconnectReason::Timeout);
    }
    // Each end counts from the last datagram it received, which may lie shortly before or after
    // the cut. That is why this allows 20 ms either way, unlike the exact check in
    // GivesUpWhenNoHostAnswers.
    EXPECT_GE(pair.Now() - cut, 10s - 20ms);
    EXPECT_LE(pair.Now() - cut, 10s + 20ms);
    EXPECT_FALSE(pair.host.Send({1}, pair.Now()));
}

// ---- close --------------------------------------------------------------------------------

TEST(ReliableChannelClose, DeliversEverythingQueuedBeforeClosing) {
    SimLinkConfig lossy = Link(0.2, 0.05, 0.1, 3ms);
    ChannelPair pair(lossy, 8);
    ASSERT_TRUE(pair.Connect());
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < 40; ++i) {
        // The first message is empty, and the 300,000-byte one added after the loop is still
        // largely unsent when Close is called.
        sent.push_back(Pattern(i * 97, i));
        ASSERT_TRUE(pair.client.Send(sent.back(), pair.Now()));
    }
    sent.push_back(Pattern(300000, 77));
    ASSERT_TRUE(pair.client.Send(sent.back(), pair.Now()));
    pair.client.SendLog("Клиент: выход", pair.Now());
    pair.client.Close(pair.Now());
    // Close stops new messages at once but leaves the state at Closing until what was accepted
    // before has been delivered.
    EXPECT_EQ(pair.client.State(), ChannelState::Closing);
    EXPECT_FALSE(pair.client.Send({1}, pair.Now()));
    ASSERT_TRUE(pair.Run([&] {
        return ChannelPair::Has(pair.host_events, ChannelEventKind::Closed) &&
               ChannelPair::Has(pair.client_events, ChannelEventKind::Closed);
    }));
    EXPECT_EQ(ChannelPair::Messages(pair.host_events), sent);
    EXPECT_EQ(pair.host_events.back().kind, ChannelEventKind::Closed);
    // The log line was queued last, so it must be the event right before Closed. This pins the
    // order of log lines relative to both the messages and the close.
    EXPECT_EQ(pair.host_events[pair.host_events.size() - 2].text, "Клиент: выход");
    EXPECT_FALSE(ChannelPair::Has(pair.host_events, ChannelEventKind::Disconnected));
    EXPECT_EQ(pair.host.State(), ChannelState::Closed);
    EXPECT_EQ(pair.client.State(), ChannelState::Closed);
}

TEST(ReliableChannelClose, BothEndsClosingAtOnceFinishCleanly) {
    ChannelPair pair(Link(0.1, 0, 0, 1ms), 4);
    ASSERT_TRUE(pair.Connect());
    ASSERT_TRUE(pair.client.Send(Pattern(5000, 1), pair.Now()));
    ASSERT_TRUE(pair.host.Send(Pattern(7000, 2), pair.Now()));
    // Both ends start closing before either message has been delivered, so an end that is itself
    // closing must still take in its peer's data.
    pair.client.Close(pair.Now());
    pair.host.Close(pair.Now());
    ASSERT_TRUE(pair.Run([&] {
        return ChannelPair::Has(pair.host_events, ChannelEventKind::Closed) &&
               ChannelPair::Has(pair.client_events, ChannelEventKind::Closed);
    }));
    EXPECT_EQ(ChannelPair::Messages(pair.host_events).size(), 1u);
    EXPECT_EQ(ChannelPair::Messages(pair.client_events).size(), 1u);
}

// An idle host has no peer to finish with, so Closed follows without any time passing and no
// deadline is left that would call for a timer.
TEST(ReliableChannelClose, ClosingBeforeAnyConnectionEndsAtOnce) {
    ReliableChannel host(Role::Host, test::TestConfig("h"), test::SeededRandom(1));
    host.Close(TimePoint{});
    EXPECT_EQ(host.PollEvent()->kind, ChannelEventKind::Closed);
    EXPECT_EQ(host.State(), ChannelState::Closed);
    EXPECT_FALSE(host.NextDeadline());
}

TEST(ReliableChannelClose, MessagesQueuedWhileConnectingAreDeliveredBeforeClose) {
    ChannelPair pair;
    pair.client.Connect(pair.Now());
    // Send accepts messages before the handshake is done, and Close must then wait for both the
    // handshake and the delivery. No time passes between these three calls.
    ASSERT_TRUE(pair.client.Send({4, 2}, pair.Now()));
    pair.client.Close(pair.Now());
    ASSERT_TRUE(
        pair.Run([&] { return ChannelPair::Has(pair.host_events, ChannelEventKind::Closed); }));
    EXPECT_EQ(ChannelPair::Messages(pair.host_events), (std::vector<std::vector<uint8_t>>{{4, 2}}));
}

// ---- limits and log lines -----------------------------------------------------------------

TEST(ReliableChannelLimits, OversizedMessageAbortsTheConnection) {
    auto host_config = test::TestConfig("host");
    // Only the host's limit is lowered. The client's own limit lets the 5,000 bytes through, so
    // the check on the receiving side has to catch them.
    host_config.max_message = 1000;
    ChannelPair pair({}, 1, host_config, test::TestConfig("client"));
    ASSERT_TRUE(pair.Connect());
    ASSERT_TRUE(pair.client.Send(Pattern(5000, 1), pair.Now()));
    ASSERT_TRUE(pair.Run(
        [&] { return ChannelPair::Has(pair.client_events, ChannelEventKind::Disconnected); }));
    const auto* host = ChannelPair::Find(pair.host_events, ChannelEventKind::Disconnected);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->reason, DisconnectReason::ProtocolViolation);
    EXPECT_THAT(host->text, testing::HasSubstr("5000 bytes exceeds the limit of 1000"));
    const auto* client = ChannelPair::Find(pair.client_events, ChannelEventKind::Disconnected);
    // The host ends the connection and passes its reason on, so the client sees PeerReset with the
    // host's explanation in the text.
    EXPECT_EQ(client->reason, DisconnectReason::PeerReset);
    EXPECT_THAT(client->text, testing::HasSubstr("exceeds the limit"));
    EXPECT_TRUE(ChannelPair::Messages(pair.host_events).empty());
}

TEST(ReliableChannelLimits, SendRefusesAMessageAboveTheLimit) {
    auto config = test::TestConfig("c");
    config.max_message = 10;
    ReliableChannel channel(Role::Client, config, test::SeededRandom(1));
    // The limit is inclusive: 10 bytes pass and 11 throw. An oversized message is a caller's error
    // and throws, whereas a channel that is closing or disconnected makes Send return false.
    EXPECT_THROW(channel.Send(std::vector<uint8_t>(11), TimePoint{}), std::length_error);
    EXPECT_TRUE(channel.Send(std::vector<uint8_t>(10), TimePoint{}));
}

TEST(ReliableChannelLimits, LogLinesAreCutAndMadeSafe) {
    auto client_config = test::TestConfig("client");
    client_config.max_log_line = 12;
    ChannelPair pair({}, 1, test::TestConfig("host"), client_config);
    ASSERT_TRUE(pair.Connect());
    pair.client.SendLog("ok\nforged", pair.Now());
    pair.client.SendLog("ЖЖЖЖЖЖЖ", pair.Now());  // 14 bytes: cut between characters
    ASSERT_TRUE(pair.Run([&] { return pair.host.Stats().logs_in == 2; }));
    std::vector<std::string> logs;
    for (const auto& e : pair.host_events) {
        if (e.kind == ChannelEventKind::Log) logs.push_back(e.text);
    }
    // The line break becomes a space here, while version texts show it as a visible escape. Each Ж
    // takes two bytes in UTF-8, so the limit of 12 keeps six of the seven.
    EXPECT_EQ(logs, (std::vector<std::string>{"ok forged", "ЖЖЖЖЖЖ"}));
}

TEST(ReliableChannelConfig, UnusableConfigurationsAreRefused) {
    auto small = test::TestConfig("x");
    small.max_datagram = 100;
    EXPECT_THROW(ReliableChannel(Role::Host, small, test::SeededRandom(1)), std::invalid_argument);
    auto zero = test::TestConfig("x");
    zero.receive_window = 0;
    EXPECT_THROW(ReliableChannel(Role::Host, zero, test::SeededRandom(1)), std::invalid_argument);
    EXPECT_THROW(ReliableChannel(Role::Host, test::TestConfig("x"), nullptr),
                 std::invalid_argument);
    ReliableChannel host(Role::Host, test::TestConfig("x"), test::SeededRandom(1));
    // Connecting is the client's part; a host waits for requests, and calling Connect on it is a
    // programming error.
    EXPECT_THROW(host.Connect(TimePoint{}), std::logic_error);
}

}  // namespace
}  // namespace talver::net
