/*
 * Runs a DTLS server that serves many peers on one socket against real client sessions, all in
 * memory. The harness keeps one server and a map of clients by address; a test adds clients, which
 * only queues their first datagrams, then pumps until both sides are quiet, drains the server's
 * events and checks its counters. Time is a variable the test moves by hand, so cookie rotation
 * and handshake timeouts need no waiting. Where a test must forge, replay, cut or lose datagrams,
 * it bypasses the pump and hands them to the server itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "net/dtls/DtlsServer.h"
#include "net/dtls/DtlsSession.h"
#include "net/tests/RelayFixture.h"
#include "net/tests/TestPki.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using test::SharedTestPki;

// A DTLS server and device clients, each at its own address, joined directly.
class DtlsServerHarness {
  public:
    explicit DtlsServerHarness(DtlsServerConfig config = {})
        : server_context(DtlsContext::Server(
              {SharedTestPki().server.certificate, SharedTestPki().server.key, false})),
          client_context(DtlsContext::Client({"", SharedTestPki().ca.certificate})),
          server(server_context, test::CountingRandom(), std::move(config)) {}

    // Adds a client at `address` and starts its handshake.
    DtlsSession& AddClient(const PeerAddress& address) {
        // Adding a client at an address already in use destroys the old session, so references to
        // it dangle. References to other clients stay good when the map grows, because the
        // sessions live on the heap.
        auto& slot = clients[address];
        slot = std::make_unique<DtlsSession>(client_context, DtlsSessionConfig{"relay.test"});
        slot->Start(now);
        return *slot;
    }

    // Moves datagrams both ways until none is left. `tap` sees every datagram the server
    // is given and every answer (false: from the server).
    void Pump() {
        // A delivered datagram can make its receiver answer, so passes repeat until one moves
        // nothing. No timers run here: a peer that waits for a lost datagram stays stuck until
        // Advance.
        for (bool any = true; any;) {
            any = false;
            for (auto& [address, client] : clients) {
                while (auto d = client->PollDatagram()) {
                    any = true;
                    if (tap) tap(true, address, *d);
                    server.Receive(address, *d, now);
                }
            }
            while (auto out = server.PollDatagram()) {
                any = true;
                if (tap) tap(false, out->to, out->datagram);
                auto client = clients.find(out->to);
                if (client != clients.end()) client->second->Receive(out->datagram, now);
            }
        }
    }

    // Empties the queue, so a test can call it once to discard the setup's events and then count
    // only later ones.
    std::vector<DtlsServerEvent> Events() {
        std::vector<DtlsServerEvent> out;
        while (auto e = server.PollEvent()) out.push_back(std::move(*e));
        return out;
    }

    // Moves the clock before the timers run, then pumps what they sent. One call ticks the server
    // at most once, however long the step, so tests cover long waits in steps of one second.
    void Advance(Duration d) {
        now += d;
        if (auto deadline = server.NextDeadline(); deadline && *deadline <= now) {
            server.OnTimer(now);
        }
        for (auto& [address, client] : clients) client->OnTimer(now);
        Pump();
    }

    DtlsContext server_context;
    DtlsContext client_context;
    DtlsServer server;
    std::unordered_map<PeerAddress, std::unique_ptr<DtlsSession>, PeerAddressHash> clients;
    std::function<void(bool to_server, const PeerAddress&, const std::vector<uint8_t>&)> tap;
    TimePoint now{50s};
};

// kA and kB share an IP address and differ by port; kC has another. The per-address counts and
// limits below depend on this.
const PeerAddress kA = PeerAddress::V4(127, 0, 0, 1, 4001);
const PeerAddress kB = PeerAddress::V4(127, 0, 0, 1, 4002);
const PeerAddress kC = PeerAddress::V4(127, 0, 0, 2, 4003);

TEST(DtlsServer, ClientsOnOneSocketEachGetASessionAfterTheCookie) {
    DtlsServerHarness h;
    std::vector<std::pair<size_t, size_t>> first_exchange;  // request size, answer size
    int hello_verify = 0;
    h.tap = [&](bool to_server, const PeerAddress&, const std::vector<uint8_t>& d) {
        if (first_exchange.size() < 2 && to_server) first_exchange.push_back({d.size(), 0});
        // A plaintext handshake record has a 13-byte record header, then the message type, which
        // is 3 here. The message's own header takes 12 bytes, so more than 25 must be present for
        // it to have a body.
        if (!to_server && d.size() > 25 && d[13] == 3) ++hello_verify;  // HelloVerifyRequest
        if (!to_server && first_exchange.size() == 1 && first_exchange[0].second == 0) {
            first_exchange[0].second = d.size();
        }
    };
    DtlsSession& a = h.AddClient(kA);
    DtlsSession& b = h.AddClient(kB);
    h.Pump();
    ASSERT_TRUE(a.Established());
    ASSERT_TRUE(b.Established());
    EXPECT_EQ(hello_verify, 2);
    EXPECT_LT(first_exchange.at(0).second, first_exchange.at(0).first);
    const auto events = h.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DtlsServerEventKind::Established);
    EXPECT_EQ(h.server.Sessions(), 2u);
    EXPECT_EQ(h.server.SessionsFrom(kA.Ip()), 2u);
    EXPECT_EQ(h.server.ListenerStats().accepted, 2u);

    ASSERT_TRUE(a.Write(std::vector<uint8_t>{1, 2}));
    ASSERT_TRUE(h.server.Write(kB, std::vector<uint8_t>{3}));
    EXPECT_FALSE(h.server.Write(kC, std::vector<uint8_t>{3}));
    h.Pump();
    const auto records = h.Events();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, DtlsServerEventKind::Record);
    EXPECT_EQ(records[0].peer, kA);
    EXPECT_EQ(records[0].record, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(b.Read(), (std::vector<uint8_t>{3}));
}

// Returns a client's first ClientHello (without a cookie).
std::vector<uint8_t> FirstHello(DtlsServerHarness& h) {
    DtlsSession client(h.client_context, {"relay.test"});
    client.Start(h.now);
    return *client.PollDatagram();
}

TEST(DtlsServer, NoStateAndNoAmplificationBeforeTheCookie) {
    DtlsServerHarness h;
    const auto hello = FirstHello(h);
    // A spoofed source: hellos, cut hellos and junk from many addresses.
    std::vector<std::vector<uint8_t>> forged = {hello, {}, {22}, std::vector<uint8_t>(300, 0)};
    // Prefixes of a real hello: 14 bytes hold just the record header and the message type, the
    // longer cuts end further inside. The hello must be longer than 80 bytes.
    for (size_t cut : {14u, 40u, 61u, 80u}) forged.emplace_back(hello.begin(), hello.begin() + cut);
    size_t answers = 0;
    for (size_t i = 0; i < forged.size(); ++i) {
        for (uint16_t port = 1; port <= 50; ++port) {
            h.server.Receive(PeerAddress::V4(10, 0, 0, 9, port), forged[i], h.now);
            while (auto out = h.server.PollDatagram()) {
                ++answers;
                EXPECT_LE(out->datagram.size(), forged[i].size()) << "case " << i;
            }
        }
    }
    // Eight inputs from 50 ports make 400 datagrams, and one of the eight is a whole hello: 50
    // answers, one per port.
    EXPECT_EQ(answers, 50u);  // only the whole hellos were answered
    EXPECT_EQ(h.server.Sessions(), 0u);
    EXPECT_GT(h.server.ListenerStats().ignored, 0u);
}

TEST(DtlsServer, ACookieIsBoundToItsAddressAndExpiresWithTwoRotations) {
    DtlsServerConfig config;
    config.cookie_rotation = 30s;
    DtlsServerHarness h(config);
    DtlsSession& a = h.AddClient(kA);
    std::vector<uint8_t> with_cookie;
    h.tap = [&](bool to_server, const PeerAddress&, const std::vector<uint8_t>& d) {
        // The tap runs before the server receives. For the bare hello the counter is still 0; it
        // is 1 when the second hello comes, and that one carries the cookie.
        if (to_server && with_cookie.empty() && h.server.ListenerStats().hello_verify_sent == 1) {
            with_cookie = d;
        }
    };
    h.Pump();
    ASSERT_TRUE(a.Established());
    ASSERT_FALSE(with_cookie.empty());
    // The same hello, cookie and all, from another address makes no session.
    h.server.Receive(kC, with_cookie, h.now);
    EXPECT_EQ(h.server.Sessions(), 1u);
    EXPECT_EQ(h.server.ListenerStats().bad_cookie, 1u);
    // From its own address while fresh: accepted again (the client restarting).
    h.server.Receive(kA, with_cookie, h.now);
    EXPECT_EQ(h.server.ListenerStats().accepted, 2u);
    // After two rotations of the secret: refused.
    h.now += 31s;
    // Each step of 31 s passes the 30 s rotation period, and the timer runs after each, so the
    // secret changes twice before the cookie is tried again.
    h.server.OnTimer(h.now);
    h.now += 31s;
    h.server.OnTimer(h.now);
    h.server.Receive(kA, with_cookie, h.now);
    EXPECT_EQ(h.server.ListenerStats().accepted, 2u);
    EXPECT_EQ(h.server.ListenerStats().bad_cookie, 2u);
}

TEST(DtlsServer, AClientThatRestartsOnItsAddressGetsANewSession) {
    DtlsServerHarness h;
    h.AddClient(kA);
    h.Pump();
    h.Events();
    // This destroys the first client without a closing alert reaching the server, which learns of
    // the restart only through the new handshake. The old session's end is reported before the new
    // one.
    DtlsSession& again = h.AddClient(kA);  // same address, new handshake
    h.Pump();
    ASSERT_TRUE(again.Established());
    const auto events = h.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DtlsServerEventKind::Ended);
    EXPECT_EQ(events[1].kind, DtlsServerEventKind::Established);
    EXPECT_EQ(h.server.Sessions(), 1u);
    EXPECT_EQ(h.server.Stats().sessions_replaced, 1u);
}

TEST(DtlsServer, AReplayedHelloFromAnEstablishedAddressEndsNothing) {
    DtlsServerHarness h;
    std::vector<std::vector<uint8_t>> hellos;  // what the client sent before it was answered
    h.tap = [&](bool to_server, const PeerAddress&, const std::vector<uint8_t>& d) {
        if (to_server && d.size() > 13 && d[0] == 22 && d[13] == 1) hellos.push_back(d);
    };
    DtlsSession& a = h.AddClient(kA);
    h.Pump();
    h.tap = nullptr;
    ASSERT_TRUE(a.Established());
    ASSERT_EQ(hellos.size(), 2u);  // without and with the cookie
    h.Events();
    // The hello with its cookie, sent again from the client's address: the server begins a
    // handshake the spoofer cannot finish, and the genuine session goes on.
    h.server.Receive(kA, hellos[1], h.now);
    // Thrown away so that the next Pump does not hand these answers to the genuine client.
    while (h.server.PollDatagram()) {
    }
    EXPECT_EQ(h.server.Stats().replacements_begun, 1u);
    const std::vector<uint8_t> payload = {1, 2, 3};
    // The first round writes while the replacement handshake is pending, then 11 seconds pass and
    // it times out. The second round writes after that; its single event shows that the timeout
    // raised none for the genuine session.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(a.Write(payload));
        h.Pump();
        const auto events = h.Events();
        ASSERT_EQ(events.size(), 1u) << "round " << round;
        EXPECT_EQ(events[0].kind, DtlsServerEventKind::Record);
        EXPECT_EQ(events[0].record, payload);
        for (int i = 0; i < 11; ++i) h.Advance(1s);  // the replacement runs out of time
    }
    EXPECT_EQ(h.server.Stats().sessions_replaced, 0u);
    EXPECT_EQ(h.server.Stats().handshake_timeouts, 1u);
    EXPECT_EQ(h.server.Sessions(), 1u);
}

TEST(DtlsServer, LimitsSessionsPerIpAddress) {
    DtlsServerConfig config;
    config.max_sessions_per_ip = 2;
    DtlsServerHarness h(config);
    std::vector<DtlsSession*> same_ip;
    for (uint16_t port : {4001, 4002, 4003}) {
        same_ip.push_back(&h.AddClient(PeerAddress::V4(127, 0, 0, 1, port)));
    }
    DtlsSession& other_ip = h.AddClient(kC);
    h.Pump();
    int established = 0;
    // Which two of the three get in depends on the order of the client map, which is not defined,
    // so only the number is checked. The total of 3 is those two plus the one from the other
    // address.
    for (DtlsSession* s : same_ip) established += s->Established() ? 1 : 0;
    EXPECT_EQ(established, 2);
    EXPECT_TRUE(other_ip.Established());
    EXPECT_GE(h.server.Stats().refused_per_ip, 1u);
    EXPECT_EQ(h.server.Sessions(), 3u);
}

TEST(DtlsServer, LimitsHandshakesInProgress) {
    DtlsServerConfig config;
    config.max_handshakes = 1;
    DtlsServerHarness h(config);
    DtlsSession& a = h.AddClient(kA);
    DtlsSession& b = h.AddClient(kC);
    // Both pass the cookie exchange; only one may handshake at a time.
    for (int round = 0; round < 2; ++round) {
        // Passed by hand to stop halfway. Round 0 carries the bare hellos and brings the cookies
        // back; in round 1 both hellos with cookies arrive, a's takes the only slot and b's is
        // refused. The last Pump runs no timers, so b does not try again and exactly one ends
        // established.
        for (auto* client : {&a, &b}) {
            const PeerAddress& from = client == &a ? kA : kC;
            while (auto d = client->PollDatagram()) h.server.Receive(from, *d, h.now);
        }
        while (auto out = h.server.PollDatagram()) {
            (out->to == kA ? a : b).Receive(out->datagram, h.now);
        }
    }
    EXPECT_EQ(h.server.Sessions(), 1u);
    EXPECT_EQ(h.server.Stats().refused_handshakes, 1u);
    h.Pump();
    EXPECT_NE(a.Established(), b.Established());
}

TEST(DtlsServer, HandshakesThatStallAreDroppedAndClosedSessionsEnd) {
    DtlsServerHarness h;
    DtlsSession& a = h.AddClient(kA);
    h.tap = nullptr;
    // Deliver the cookie exchange and the server's first flight, then lose the client.
    h.server.Receive(kA, *a.PollDatagram(), h.now);
    a.Receive(h.server.PollDatagram()->datagram, h.now);
    h.server.Receive(kA, *a.PollDatagram(), h.now);
    EXPECT_EQ(h.server.Sessions(), 1u);
    // From here a dangles, and what the server sends to it is dropped by the pump. Twelve steps of
    // 1 s outlast the handshake limit. No event follows, because the session was never reported as
    // established.
    h.clients.clear();
    for (int i = 0; i < 12; ++i) h.Advance(1s);
    EXPECT_EQ(h.server.Sessions(), 0u);
    EXPECT_EQ(h.server.Stats().handshake_timeouts, 1u);
    EXPECT_TRUE(h.Events().empty());

    DtlsSession& b = h.AddClient(kB);
    h.Pump();
    h.Events();
    b.Close();
    h.Pump();
    const auto events = h.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DtlsServerEventKind::Ended);
    EXPECT_EQ(h.server.Sessions(), 0u);
}

TEST(DtlsServer, BoundedFuzzKeepsServingAndCounts) {
    DtlsServerHarness h;
    DtlsSession& a = h.AddClient(kA);
    h.Pump();
    ASSERT_TRUE(a.Established());
    const auto hello = FirstHello(h);
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> d;
        if (i % 3 == 0) {
            d = hello;  // a mutated hello
            for (int k = 0; k < 4; ++k) d[rng() % d.size()] = static_cast<uint8_t>(rng());
            d.resize(rng() % (d.size() + 1));
        } else {
            d.resize(rng() % 1400);
            for (auto& byte : d) byte = static_cast<uint8_t>(rng());
            // Types 22 and 23 are handshake and application data, and 0xFE starts a DTLS version,
            // so this junk looks like a record at first glance.
            if (!d.empty() && i % 2 == 0) d[0] = 22 + rng() % 2;
            if (d.size() > 1) d[1] = 0xFE;
        }
        // Every fourth datagram claims the address of the established client, so its live session
        // is hit too and must still deliver a real record at the end.
        const PeerAddress from = i % 4 == 0 ? kA : PeerAddress::V4(10, 1, 2, 3, 1 + i % 200);
        h.server.Receive(from, d, h.now);
        while (auto out = h.server.PollDatagram()) EXPECT_LE(out->datagram.size(), d.size());
    }
    EXPECT_GT(h.server.Stats().refused_records, 0u);
    EXPECT_GT(h.server.ListenerStats().ignored, 0u);
    ASSERT_TRUE(a.Write(std::vector<uint8_t>{7}));
    h.Pump();
    bool got = false;
    for (const auto& e : h.Events()) got |= e.kind == DtlsServerEventKind::Record && e.peer == kA;
    EXPECT_TRUE(got);
}

}  // namespace
}  // namespace talver::net
