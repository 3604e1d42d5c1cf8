#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "net/relay/RelayAuth.h"
#include "net/relay/RelayClient.h"
#include "net/relay/RelayServer.h"
#include "net/tests/HexBytes.h"
#include "net/tests/RelayFixture.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using test::FakeGrants;
using test::HexBytes;
using Recs = std::vector<std::vector<uint8_t>>;  // records in the order sent
using test::MakeRelayAllocation;
using test::RelayAllocation;

// A relay server and the records it sent, by session.
class RelayServerHarness {
  public:
    // The allocation is registered after the server was built on `grants`, so the binds work only
    // because the server looks grants up when a bind arrives.
    RelayServerHarness() : server(grants, test::CountingRandom(), Config()) {
        grants.Add(allocation);
    }

    static RelayServerConfig Config() {
        RelayServerConfig config;
        config.pair_rate = 100;
        config.pair_burst = 10;
        return config;
    }

    // Opens `session` and hands it `record`; returns what the server sent to each session.
    void Send(RelaySessionId session, const std::vector<uint8_t>& record) {
        // Open runs before each record, even on a session already in use, so the tests rely on a
        // repeated Open keeping the session's challenge and binding.
        server.Open(session, now);
        server.Receive(session, record, now);
        Drain();
    }

    // Empties both queues, since one record can produce output for two sessions and also end one.
    // Records are appended in the order polled, which lets tests compare whole lists.
    void Drain() {
        while (auto out = server.Poll()) sent[out->session].push_back(std::move(out->record));
        while (auto id = server.PollEnded()) ended.push_back(*id);
    }

    // Returns the records sent to `session` since the last call.
    std::vector<std::vector<uint8_t>> Take(RelaySessionId session) {
        // Indexing creates an empty list for a session that was sent nothing, so the caller gets
        // an empty result and not an error.
        auto records = std::move(sent[session]);
        sent.erase(session);
        return records;
    }

    // Returns the nonce a Hello on `session` is answered with.
    RelayNonce Challenge(RelaySessionId session) {
        // A failed EXPECT_EQ does not stop the test, so with no answer `at(0)` throws, and
        // `std::get` throws if the answer is not a challenge.
        Send(session, EncodeRelayHello({}));
        auto records = Take(session);
        EXPECT_EQ(records.size(), 1u);
        return std::get<RelayChallenge>(DecodeRelayMessage(records.at(0))).nonce;
    }

    // Returns a signed bind of `who` for `nonce`.
    static RelayBind BindOf(const RelayCredentials& who, const RelayNonce& nonce) {
        RelayBind bind;
        bind.role = who.role;
        bind.allocation_id = who.allocation_id;
        bind.connection_data = who.connection_data;
        bind.host_connection_data = who.host_connection_data;
        bind.nonce = nonce;
        // Signed last because the proof covers the fields set above. A test that alters `who`
        // beforehand therefore gets an intact signature over the altered values, which lets it
        // reach refusals other than BadProof.
        bind.proof = SignRelayBind(who.key, bind);
        return bind;
    }

    // Binds `who` on `session` through a challenge; returns the answer.
    RelayMessage Bind(RelaySessionId session, const RelayCredentials& who) {
        // Challenge runs while the argument is being built and takes its own record, so the first
        // record left afterwards is the bind's answer. Further records for this session are
        // discarded with the list.
        Send(session, EncodeRelayBind(BindOf(who, Challenge(session))));
        auto records = Take(session);
        EXPECT_FALSE(records.empty());
        return DecodeRelayMessage(records.at(0));
    }

    // Must stay declared above `server`: members are built in declaration order, and the server's
    // initialiser uses this one.
    FakeGrants grants;
    RelayAllocation allocation = MakeRelayAllocation(1);
    RelayServer server;
    // Time moves only when a test changes this value, so token refills and expiries can be worked
    // out exactly.
    TimePoint now{100s};
    std::map<RelaySessionId, std::vector<std::vector<uint8_t>>> sent;
    // Holds sessions in the order they ended; Take does not clear it.
    std::vector<RelaySessionId> ended;
};

// Throws `std::bad_variant_access` when the message is not a refusal, so an unexpected acceptance
// fails the test.
RelayRefusal RefusalOf(const RelayMessage& m) {
    return std::get<RelayRefused>(m).reason;
}

TEST(RelayServer, BindsBothSidesAndForwardsPayloadsAsTheyAre) {
    RelayServerHarness h;
    const auto host = std::get<RelayBound>(h.Bind(1, h.allocation.host));
    EXPECT_EQ(host.role, RelayRole::Host);
    EXPECT_FALSE(host.peer_present);
    const auto client = std::get<RelayBound>(h.Bind(2, h.allocation.client));
    EXPECT_TRUE(client.peer_present);
    // Bind already took session 1's own answer, so the notice is the only record left. The side
    // that bound first learns of its peer this way, the second from `peer_present`.
    EXPECT_EQ(h.Take(1), Recs{HexBytes("07")});  // PeerJoined

    h.Send(1, HexBytes("06 0102"));
    h.Send(2, HexBytes("06 03"));
    h.Send(2, HexBytes("06"));
    EXPECT_EQ(h.Take(2), Recs{HexBytes("06 0102")});
    EXPECT_EQ(h.Take(1), (Recs{HexBytes("06 03"), HexBytes("06")}));
    EXPECT_EQ(h.server.Counters().forwarded, 3u);
    // Counts payload bytes without the type byte: 2 + 1 + 0 = 3. The record with an empty payload
    // still counts as forwarded.
    EXPECT_EQ(h.server.Counters().forwarded_bytes, 3u);
    EXPECT_EQ(h.server.Counters().binds, 2u);
    EXPECT_EQ(h.server.Pairs(), 1u);
}

// A device whose link dropped comes back on a new session: it takes its side over once the old
// session has been silent for a while, the old one ends, and the pair forwards to the new one.
TEST(RelayServer, ASilentSideIsTakenOverByANewSessionWithAValidProof) {
    struct Row {
        Duration silence;
        bool takenOver;
    };
    for (const Row row : {Row{2900ms, false}, Row{3s, true}, Row{20s, true}}) {
        SCOPED_TRACE(row.silence.count());
        RelayServerHarness h;
        h.Bind(1, h.allocation.host);
        h.Bind(2, h.allocation.client);
        h.Take(1);
        h.now += row.silence;
        h.Send(2, HexBytes("06 09"));  // the client is heard; the host is not
        h.Take(1);
        const RelayMessage answer = h.Bind(3, h.allocation.host);
        if (!row.takenOver) {
            EXPECT_EQ(RefusalOf(answer), RelayRefusal::Occupied);
            EXPECT_TRUE(h.ended.empty());
            continue;
        }
        EXPECT_TRUE(std::get<RelayBound>(answer).peer_present);
        EXPECT_EQ(h.ended, std::vector<RelaySessionId>{1});
        EXPECT_EQ(h.Take(2), (Recs{HexBytes("08"), HexBytes("07")}));  // PeerLeft, PeerJoined
        h.Send(2, HexBytes("06 0a"));
        EXPECT_EQ(h.Take(3), Recs{HexBytes("06 0a")});
        EXPECT_TRUE(h.Take(1).empty());
        EXPECT_EQ(h.server.Pairs(), 1u);
    }
}

// Only the holder of the side's allocation key takes a silent side over: a bind signed under
// another key, or claiming the side with the other side's key, is refused as before and the
// silent session stays.
TEST(RelayServer, ASilentSideIsNotTakenOverWithoutTheSidesKey) {
    const struct {
        const char* what;
        RelayRefusal expected;
        std::function<RelayCredentials(const RelayAllocation&)> who;
    } cases[] = {
        {"another key", RelayRefusal::BadProof,
         [](const RelayAllocation& a) {
             RelayCredentials who = a.host;
             for (auto& byte : who.key) byte ^= 0x5a;
             return who;
         }},
        {"the client's key on the host's side", RelayRefusal::BadProof,
         [](const RelayAllocation& a) {
             RelayCredentials who = a.host;
             who.key = a.client.key;
             return who;
         }},
        {"an allocation the relay does not know", RelayRefusal::UnknownAllocation,
         [](const RelayAllocation&) { return MakeRelayAllocation(2).host; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayServerHarness h;
        h.Bind(1, h.allocation.host);
        h.Bind(2, h.allocation.client);
        h.Take(1);
        h.now += 20s;
        h.Send(2, HexBytes("06 09"));  // the client is heard; the host is not
        h.Take(1);
        EXPECT_EQ(RefusalOf(h.Bind(3, c.who(h.allocation))), c.expected);
        EXPECT_TRUE(h.ended.empty());
        h.Send(2, HexBytes("06 0a"));
        EXPECT_EQ(h.Take(1), Recs{HexBytes("06 0a")});  // still forwarded to the silent holder
        EXPECT_TRUE(h.Take(3).empty());
    }
}

TEST(RelayServer, DataWithNobodyOnTheOtherSideIsDroppedAndCounted) {
    RelayServerHarness h;
    h.Bind(1, h.allocation.host);
    h.Send(1, HexBytes("06 01"));
    EXPECT_TRUE(h.Take(1).empty());
    EXPECT_EQ(h.server.Counters().dropped_no_peer, 1u);
}

// Each case prepares the server (through the harness) and returns the answer to a bind, or
// std::nullopt when no answer is expected.
struct BindRefusalCase {
    const char* what;
    RelayRefusal expected;
    std::function<std::optional<RelayMessage>(RelayServerHarness&)> run;
};

TEST(RelayServer, RefusesEveryFaultyBind) {
    const std::vector<BindRefusalCase> cases = {
        {"wrong key", RelayRefusal::BadProof,
         [](RelayServerHarness& h) {
             auto who = h.allocation.host;
             who.key[0] ^= 1;
             return h.Bind(1, who);
         }},
        {"no challenge asked", RelayRefusal::StaleNonce,
         [](RelayServerHarness& h) {
             // The signature fits the bind, but no Hello came first, so the session has no
             // outstanding challenge to match.
             h.Send(1, EncodeRelayBind(RelayServerHarness::BindOf(h.allocation.host, {})));
             return DecodeRelayMessage(h.Take(1).at(0));
         }},
        {"bind replayed on another session", RelayRefusal::StaleNonce,
         [](RelayServerHarness& h) {
             const auto bind =
                 EncodeRelayBind(RelayServerHarness::BindOf(h.allocation.host, h.Challenge(1)));
             h.Send(1, bind);
             h.Take(1);
             // Session 2 gets a challenge of its own, so the replay fails because its nonce
             // belongs to session 1, not because session 2 lacks a challenge.
             h.Send(2, EncodeRelayHello({}));
             h.Take(2);
             h.Send(2, bind);
             return DecodeRelayMessage(h.Take(2).at(0));
         }},
        {"second attempt on one challenge", RelayRefusal::StaleNonce,
         [](RelayServerHarness& h) {
             // The failed first attempt uses up the challenge. The second bind has the right key
             // and the same nonce, yet is answered StaleNonce; a new try needs a new Hello.
             const auto nonce = h.Challenge(1);
             auto wrong = h.allocation.host;
             wrong.key[0] ^= 1;
             h.Send(1, EncodeRelayBind(RelayServerHarness::BindOf(wrong, nonce)));
             h.Take(1);
             h.Send(1, EncodeRelayBind(RelayServerHarness::BindOf(h.allocation.host, nonce)));
             return DecodeRelayMessage(h.Take(1).at(0));
         }},
        {"unknown allocation", RelayRefusal::UnknownAllocation,
         [](RelayServerHarness& h) { return h.Bind(1, MakeRelayAllocation(9).host); }},
        {"client of an allocation nobody joined", RelayRefusal::UnknownAllocation,
         [](RelayServerHarness& h) {
             RelayAllocation lone = MakeRelayAllocation(5);
             h.grants.AddHostOnly(lone);
             return h.Bind(1, lone.client);
         }},
        {"client credentials claiming the host side", RelayRefusal::BadProof,
         [](RelayServerHarness& h) {
             // The bind claims the host side but is signed with the client's key. Clearing the
             // host connection data gives it the shape of a host's bind, so the proof is what gets
             // refused.
             auto who = h.allocation.client;
             who.role = RelayRole::Host;
             who.host_connection_data.clear();
             return h.Bind(1, who);
         }},
        {"host connection data of another allocation", RelayRefusal::WrongRole,
         [](RelayServerHarness& h) {
             // Changed before signing, so the proof is intact and the refusal has to come from
             // comparing the connection data.
             auto who = h.allocation.client;
             who.host_connection_data = MakeRelayAllocation(7).host.connection_data;
             return h.Bind(1, who);
         }},
        {"client without host connection data", RelayRefusal::WrongRole,
         [](RelayServerHarness& h) {
             auto who = h.allocation.client;
             who.host_connection_data.clear();
             return h.Bind(1, who);
         }},
        {"host naming a host connection", RelayRefusal::WrongRole,
         [](RelayServerHarness& h) {
             auto who = h.allocation.host;
             who.host_connection_data = who.connection_data;
             return h.Bind(1, who);
         }},
        {"connection data not as issued", RelayRefusal::WrongRole,
         [](RelayServerHarness& h) {
             auto who = h.allocation.host;
             who.connection_data = {0xff};
             return h.Bind(1, who);
         }},
        {"third party on a held side", RelayRefusal::Occupied,
         [](RelayServerHarness& h) {
             // The client binds while no host is present, and that alone is enough to hold the
             // side against a second session with the same credentials.
             h.Bind(1, h.allocation.client);
             return h.Bind(2, h.allocation.client);
         }},
        {"bound session binding again", RelayRefusal::AlreadyBound,
         [](RelayServerHarness& h) {
             // The second Bind starts with a Hello on a bound session, which must still be
             // answered with a challenge; only the bind after it is refused.
             h.Bind(1, h.allocation.host);
             return h.Bind(1, h.allocation.client);
         }},
        {"another protocol", RelayRefusal::Protocol,
         [](RelayServerHarness& h) {
             h.Send(1, EncodeRelayHello({2}));
             return DecodeRelayMessage(h.Take(1).at(0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server for each case keeps the counter at exactly 1. Cases with an earlier
        // refusal on the way, such as the second attempt, count that one under a different reason.
        RelayServerHarness h;
        const auto answer = c.run(h);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(RefusalOf(*answer), c.expected);
        EXPECT_EQ(h.server.Counters().Refused(c.expected), 1u);
    }
}

TEST(RelayServer, CountsButDoesNotAnswerUnsolicitedRecords) {
    // The last entry is one byte over the limit and arrives on an unbound session, yet counts as
    // TooLarge and not NotBound: size is judged before binding.
    const std::vector<std::pair<std::string, RelayRefusal>> cases = {
        {"06 0102", RelayRefusal::NotBound},    // data before a bind
        {"0a", RelayRefusal::NotBound},         // keepalive before a bind
        {"", RelayRefusal::Malformed},          // empty record
        {"ff 00", RelayRefusal::Malformed},     // unknown type
        {"04 01 00", RelayRefusal::Malformed},  // a message only the relay sends
        {"06" + std::string(2 * (kMaxRelayPayload + 1), '1'), RelayRefusal::TooLarge},
    };
    for (const auto& [hex, cause] : cases) {
        // Shortened because the oversized record's hex text would flood the failure message.
        SCOPED_TRACE(hex.substr(0, 16));
        RelayServerHarness h;
        h.Send(1, HexBytes(hex));
        EXPECT_TRUE(h.Take(1).empty());
        EXPECT_EQ(h.server.Counters().Refused(cause), 1u);
    }
}

TEST(RelayServer, RetransmittedBindGetsTheSameAnswer) {
    RelayServerHarness h;
    const auto bind =
        EncodeRelayBind(RelayServerHarness::BindOf(h.allocation.host, h.Challenge(1)));
    h.Send(1, bind);
    const auto first = h.Take(1);
    // The same bytes again, nonce included. After a successful bind the server repeats its answer
    // without another grant lookup or use, unlike after a failed bind, where the nonce is stale.
    h.Send(1, bind);
    EXPECT_EQ(h.Take(1), first);
    EXPECT_EQ(h.server.Counters().binds, 1u);
    EXPECT_EQ(h.grants.lookups, 1);
    EXPECT_EQ(h.grants.used, 1);
}

TEST(RelayServer, HelloWhileAChallengeIsOutstandingGetsTheSameNonce) {
    RelayServerHarness h;
    EXPECT_EQ(h.Challenge(1), h.Challenge(1));
    EXPECT_NE(h.Challenge(1), h.Challenge(2));
}

TEST(RelayServer, PairOverItsRateIsLimited) {
    RelayServerHarness h;  // burst 10, 100 a second
    h.Bind(1, h.allocation.host);
    h.Bind(2, h.allocation.client);
    // Removes the join notice, which would otherwise be counted among the data records at the end.
    h.Take(1);
    // The clock stands still, so nothing refills: 10 of the 15 records use up the burst and 5 are
    // refused.
    for (int i = 0; i < 15; ++i) h.Send(1, HexBytes("06 01"));
    EXPECT_EQ(h.Take(2).size(), 10u);
    EXPECT_EQ(h.server.Counters().Refused(RelayRefusal::RateLimited), 5u);
    // 50 ms at 100 a second gives 5 tokens. The next records come from the other side and still
    // only 5 of 6 pass, so both directions draw on one budget.
    h.now += 50ms;  // five more tokens
    for (int i = 0; i < 6; ++i) h.Send(2, HexBytes("06 01"));
    EXPECT_EQ(h.Take(1).size(), 5u);
}

TEST(RelayServer, ThePeerIsToldWhenASideLeaves) {
    // Close does not go through Send, so the second way has to drain the output itself.
    const std::vector<std::pair<const char*, std::function<void(RelayServerHarness&)>>> ways = {
        {"leave", [](RelayServerHarness& h) { h.Send(2, HexBytes("09")); }},
        {"dtls closed", [](RelayServerHarness& h) { h.server.Close(2, h.now), h.Drain(); }},
    };
    for (const auto& [what, leave] : ways) {
        SCOPED_TRACE(what);
        RelayServerHarness h;
        h.Bind(1, h.allocation.host);
        h.Bind(2, h.allocation.client);
        h.Take(1);
        leave(h);
        EXPECT_EQ(h.Take(1), Recs{HexBytes("08")});
        // Leaving ends the session itself, not just its binding, so only the host's session
        // remains.
        EXPECT_EQ(h.server.Sessions(), 1u);
        // The side is free again: the client may come back on a new session.
        EXPECT_TRUE(std::holds_alternative<RelayBound>(h.Bind(3, h.allocation.client)));
        EXPECT_EQ(h.Take(1), Recs{HexBytes("07")});
    }
}

TEST(RelayServer, SilentSessionsExpire) {
    RelayServerHarness h;
    h.Bind(1, h.allocation.host);
    h.Bind(2, h.allocation.client);
    h.server.Open(3, h.now);  // never binds
    h.Take(1);
    const TimePoint start = h.now;
    Recs toHost;  // what session 1 got besides the answers to its keepalives
    while (h.now < start + 40s) {
        h.now += 500ms;
        h.server.Receive(1, EncodeRelaySignal(RelayMessageType::Keepalive), h.now);
        if (auto deadline = h.server.NextDeadline(); deadline && *deadline <= h.now) {
            h.server.OnTimer(h.now);
        }
        h.Drain();
        auto records = h.Take(1);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front(), HexBytes("0a"));  // each keepalive answered at once
        toHost.insert(toHost.end(), records.begin() + 1, records.end());
        if (h.now == start + 11s) {
            EXPECT_EQ(h.ended, std::vector<RelaySessionId>{3});
        }
    }
    EXPECT_EQ(h.ended, (std::vector<RelaySessionId>{3, 2}));
    EXPECT_EQ(h.Take(2), Recs{EncodeRelayClosing(RelayCloseReason::Idle)});
    EXPECT_EQ(toHost, Recs{HexBytes("08")});
    EXPECT_EQ(h.server.Counters().ended_idle, 2u);
    EXPECT_EQ(h.server.Sessions(), 1u);
}

TEST(RelayServer, ShutdownTellsEverySession) {
    RelayServerHarness h;
    h.Bind(1, h.allocation.host);
    h.Bind(2, h.allocation.client);
    h.Take(1);
    h.server.Shutdown(h.now);
    h.Drain();
    const auto closing = EncodeRelayClosing(RelayCloseReason::Shutdown);
    // Contains allows other records beside the closing one, such as a notice that the peer left.
    EXPECT_THAT(h.Take(1), testing::Contains(closing));
    EXPECT_THAT(h.Take(2), testing::Contains(closing));
    EXPECT_EQ(h.ended.size(), 2u);
    EXPECT_EQ(h.server.Sessions(), 0u);
    EXPECT_EQ(h.server.Pairs(), 0u);
    EXPECT_FALSE(h.server.NextDeadline());
}

TEST(RelayServer, TwoDeviceClientsBindAndTalkThroughIt) {
    RelayServerHarness h;
    RelayClient host(h.allocation.host), client(h.allocation.client);
    // Carries records between clients and server until a whole pass moves nothing. A delivered
    // record can trigger a reply, so one pass is not enough. The clock never advances here, so the
    // handshakes must complete without timeouts or resends.
    auto pump = [&] {
        for (bool any = true; any;) {
            any = false;
            while (auto r = host.PollRecord()) any = true, h.server.Receive(1, *r, h.now);
            while (auto r = client.PollRecord()) any = true, h.server.Receive(2, *r, h.now);
            while (auto out = h.server.Poll()) {
                any = true;
                (out->session == 1 ? host : client).Receive(out->record, h.now);
            }
        }
    };
    h.server.Open(1, h.now);
    h.server.Open(2, h.now);
    // The host is bound before the client starts, so its `PeerPresent` can only come from the
    // later join notice.
    host.Start(h.now);
    pump();
    client.Start(h.now);
    pump();
    ASSERT_TRUE(host.Bound());
    ASSERT_TRUE(client.Bound());
    EXPECT_TRUE(host.PeerPresent());
    EXPECT_TRUE(host.Send(HexBytes("aa"), h.now));
    EXPECT_TRUE(client.Send(HexBytes("bb"), h.now));
    pump();
    EXPECT_EQ(client.ReadPayload(), HexBytes("aa"));
    EXPECT_EQ(host.ReadPayload(), HexBytes("bb"));
    // Only queues the leave record; the pump takes it to the server and brings the notice back to
    // the host.
    client.Leave();
    pump();
    EXPECT_FALSE(host.PeerPresent());
}

}  // namespace
}  // namespace talver::net
