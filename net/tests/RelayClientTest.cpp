/*
 * Drives a RelayClient with no socket and a clock moved by hand. Records from the relay go in
 * through Receive and time through OnTimer; what the client wants to send, report or deliver is
 * then drained with PollRecord, PollEvent and ReadPayload. A session runs in a fixed order: Start
 * sends a Hello, a challenge is answered with a signed bind, and only after the relay's bound
 * message does Send accept payloads. It ends by timeout, silence, refusal or a closing record,
 * after which Over is true.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/relay/RelayAuth.h"
#include "net/relay/RelayClient.h"
#include "net/tests/HexBytes.h"
#include "net/tests/RelayFixture.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using test::HexBytes;
using Recs = std::vector<std::vector<uint8_t>>;  // records in the order sent

// Holds a client and its clock. The argument 3 must match the allocation a test builds for
// comparison, since that is where the expected ids and keys come from.
struct ClientHarness {
    ClientHarness() : client(test::MakeRelayAllocation(3).client, Config()) {}

    static RelayClientConfig Config() {
        RelayClientConfig config;
        config.retry = 500ms;
        config.bind_timeout = 5s;
        config.keepalive = 2s;
        return config;
    }

    std::vector<std::vector<uint8_t>> Records() {
        std::vector<std::vector<uint8_t>> out;
        while (auto r = client.PollRecord()) out.push_back(std::move(*r));
        return out;
    }

    std::vector<RelayClientEventKind> Events() {
        std::vector<RelayClientEventKind> out;
        while (auto e = client.PollEvent()) out.push_back(e->kind);
        return out;
    }

    // Fires the timer at most once per call, and only if a deadline has come, so one long step
    // over several deadlines gives a single OnTimer.
    void Advance(Duration d) {
        now += d;
        if (auto deadline = client.NextDeadline(); deadline && *deadline <= now) {
            client.OnTimer(now);
        }
    }

    // Starts, answers the Hello with a challenge and returns the bind sent.
    RelayBind Challenged() {
        client.Start(now);
        // Discards the Hello so that the bind is the sole record counted after the challenge.
        Records();
        RelayChallenge challenge;
        challenge.nonce.fill(0x33);
        client.Receive(EncodeRelayChallenge(challenge), now);
        auto records = Records();
        EXPECT_EQ(records.size(), 1u);
        return std::get<RelayBind>(DecodeRelayMessage(records.at(0)));
    }

    RelayClient client;
    TimePoint now{10s};
};

TEST(RelayClient, AnswersTheChallengeWithASignedBindThatNeverCarriesTheKey) {
    ClientHarness h;
    const auto allocation = test::MakeRelayAllocation(3);
    const RelayBind bind = h.Challenged();
    EXPECT_EQ(bind.role, RelayRole::Client);
    EXPECT_EQ(bind.allocation_id, allocation.client.allocation_id);
    EXPECT_EQ(bind.host_connection_data, allocation.host.connection_data);
    EXPECT_EQ(bind.nonce[0], 0x33);
    EXPECT_TRUE(VerifyRelayBind(allocation.client.key, bind));
    const auto record = EncodeRelayBind(bind);
    // Searches the encoded bind for the whole key as one run of bytes; reaching the end means it
    // is absent.
    EXPECT_EQ(std::search(record.begin(), record.end(), allocation.client.key.begin(),
                          allocation.client.key.end()),
              record.end());
}

TEST(RelayClient, ResendsHelloAndBindUntilAnsweredThenGivesUp) {
    ClientHarness h;
    h.client.Start(h.now);
    EXPECT_EQ(h.Records(), Recs{HexBytes("01 01")});
    h.Advance(500ms);
    EXPECT_EQ(h.Records(), Recs{HexBytes("01 01")});
    RelayChallenge challenge;
    h.client.Receive(EncodeRelayChallenge(challenge), h.now);
    const auto bind = h.Records();
    h.Advance(500ms);
    EXPECT_EQ(h.Records(), bind);
    // Ten more steps bring the clock to 6 s after Start and 5.5 s after the challenge, past the 5
    // s bind_timeout from either. Steps taken after the end must add no second event.
    for (int i = 0; i < 10; ++i) h.Advance(500ms);
    EXPECT_EQ(h.Events(), std::vector{RelayClientEventKind::TimedOut});
    EXPECT_TRUE(h.client.Over());
    EXPECT_FALSE(h.client.NextDeadline());
}

TEST(RelayClient, BoundThenPayloadsNoticesAndKeepalives) {
    ClientHarness h;
    h.Challenged();
    // Refused before the bind is confirmed, and not kept for later: the first payload record below
    // is 06 0102.
    EXPECT_FALSE(h.client.Send(HexBytes("01"), h.now));
    h.client.Receive(EncodeRelayBound({RelayRole::Client, true}), h.now);
    EXPECT_TRUE(h.client.Bound());
    EXPECT_TRUE(h.client.PeerPresent());
    EXPECT_TRUE(h.client.Send(HexBytes("01 02"), h.now));
    EXPECT_EQ(h.Records(), Recs{HexBytes("06 0102")});
    h.client.Receive(HexBytes("06 0304"), h.now);
    EXPECT_EQ(h.client.ReadPayload(), HexBytes("0304"));
    h.client.Receive(HexBytes("08"), h.now);
    h.client.Receive(HexBytes("07"), h.now);
    EXPECT_EQ(h.Events(), (std::vector{RelayClientEventKind::Bound, RelayClientEventKind::PeerLeft,
                                       RelayClientEventKind::PeerJoined}));
    h.Advance(2s);
    EXPECT_EQ(h.Records(), Recs{HexBytes("0a")});
    h.client.Receive(EncodeRelayClosing(RelayCloseReason::Idle), h.now);
    EXPECT_EQ(h.Events(), std::vector{RelayClientEventKind::Closed});
    EXPECT_TRUE(h.client.Over());
}

TEST(RelayClient, ProbesAQuietRelayAndEndsTheSessionOnlyWhenTheRelayStaysSilent) {
    ClientHarness h;
    h.Challenged();
    h.client.Receive(EncodeRelayBound({RelayRole::Client, true}), h.now);
    h.Events();
    // The peer's payloads keep the relay heard: no probe, however long.
    for (int i = 0; i < 40; ++i) {
        h.Advance(250ms);
        h.client.Receive(HexBytes("06 01"), h.now);
        // Every seventh step is 1.75 s, under the 2 s keepalive, so the client is never quiet long
        // enough to add a record of its own.
        if (i % 7 == 0) {
            EXPECT_TRUE(h.client.Send(HexBytes("02"), h.now));
        }
    }
    for (const auto& r : h.Records()) EXPECT_EQ(r, HexBytes("06 02"));
    // The relay's answers to probes keep the session with the peer silent.
    for (int i = 0; i < 30; ++i) {
        // A second without a word from the relay brings one probe, ahead of the 2 s keepalive, and
        // the answer starts the count again.
        h.Advance(1s);
        const auto records = h.Records();
        EXPECT_EQ(records, Recs{HexBytes("0a")}) << "second " << i;
        h.client.Receive(HexBytes("0a"), h.now);
    }
    EXPECT_TRUE(h.Events().empty());
    EXPECT_TRUE(h.client.Bound());
    // Unanswered, a probe a second until the session is over.
    int probes = 0;
    const TimePoint quiet = h.now;
    while (!h.client.Over()) {
        h.Advance(250ms);
        probes += static_cast<int>(h.Records().size());
    }
    // Time moves in 250 ms steps, so this holds only while the default silence is a multiple of
    // that.
    EXPECT_EQ(h.now - quiet, RelayClientConfig{}.silence);
    EXPECT_EQ(probes, 7);
    EXPECT_EQ(h.Events(), std::vector{RelayClientEventKind::Silent});
    EXPECT_FALSE(h.client.NextDeadline());
}

TEST(RelayClient, WithoutASilenceLimitOnlyProbes) {
    RelayClientConfig config = ClientHarness::Config();
    config.silence = Duration::zero();
    ClientHarness h;
    h.client = RelayClient(test::MakeRelayAllocation(3).client, config);
    h.Challenged();
    h.client.Receive(EncodeRelayBound({RelayRole::Client, false}), h.now);
    for (int i = 0; i < 120; ++i) h.Advance(1s);
    EXPECT_TRUE(h.client.Bound());
    // Nothing was drained during the loop, so these are the probes of all 120 seconds together.
    EXPECT_EQ(h.Records().size(), 120u);
}

TEST(RelayClient, ARefusalEndsTheSession) {
    ClientHarness h;
    h.Challenged();
    h.client.Receive(EncodeRelayRefused(RelayRefusal::BadProof), h.now);
    // Polled directly because Events keeps only the kind, and the refusal reason is needed too.
    auto event = h.client.PollEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, RelayClientEventKind::Refused);
    EXPECT_EQ(event->refusal, RelayRefusal::BadProof);
    EXPECT_TRUE(h.client.Over());
    EXPECT_FALSE(h.client.Send(HexBytes("01"), h.now));
}

TEST(RelayClient, DropsWhatTheRelayNeverSendsOrWhatIsOutOfPlace) {
    ClientHarness h;
    h.client.Start(h.now);
    // The client is still waiting for a challenge, so even 06 01 and 07, which a bound client
    // accepts, are dropped, each counted once.
    for (const char* hex : {"", "ff", "06 01", "07", "04 02 00", "03 01 01 aa 00 00", "09"}) {
        SCOPED_TRACE(hex);
        h.client.Receive(HexBytes(hex), h.now);
    }
    EXPECT_EQ(h.client.Dropped(), 7u);
    EXPECT_TRUE(h.Events().empty());
    EXPECT_FALSE(h.client.Bound());
}

TEST(RelayClient, RefusesCredentialsThatCannotMakeABind) {
    auto credentials = test::MakeRelayAllocation(1).host;
    credentials.allocation_id.clear();
    EXPECT_THROW(RelayClient{credentials}, std::invalid_argument);
}

}  // namespace
}  // namespace talver::net
