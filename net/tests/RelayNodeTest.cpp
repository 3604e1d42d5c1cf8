#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "net/relay/RelayAuth.h"
#include "net/relay/RelayNode.h"
#include "net/tests/HexBytes.h"
#include "net/tests/RelayFixture.h"
#include "net/tests/TestPki.h"
#include "net/testsupport/RelayDevice.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using test::HexBytes;
using test::RelayDevice;
using test::SharedTestPki;

// A relay node and devices at their own addresses, joined directly, on virtual time.
class RelayNodeHarness {
  public:
    // The node is built from the grants and the server context, so both must stay declared before
    // it. The server has a certificate and the clients trust the test authority that goes with it.
    RelayNodeHarness()
        : server_context(DtlsContext::Server(
              {SharedTestPki().server.certificate, SharedTestPki().server.key, false})),
          client_context(DtlsContext::Client({"", SharedTestPki().ca.certificate})),
          node(server_context, grants, test::CountingRandom()) {
        grants.Add(allocation);
    }

    // The port serves as the device's identity: using it again replaces the earlier device. The
    // returned reference is good until the entry is replaced or erased.
    RelayDevice& Add(uint16_t port, const RelayCredentials& who) {
        auto& slot = devices[port];
        slot = std::make_unique<RelayDevice>(client_context, "relay.test", who);
        slot->Start(now);
        return *slot;
    }

    // A pass may create new work on the other side, such as a handshake reply, so the loop ends
    // only after a full pass in which nothing moved.
    void Pump() {
        for (bool any = true; any;) {
            any = false;
            for (auto& [port, device] : devices) {
                while (auto d = device->PollDatagram()) {
                    any = true;
                    // Sees device datagrams before the node does; unset by default.
                    if (tap) tap(port, *d);
                    node.Receive(PeerAddress::V4(127, 0, 0, 1, port), *d, now);
                }
            }
            while (auto out = node.PollDatagram()) {
                any = true;
                auto device = devices.find(out->to.port);
                // Output for a port without a device is dropped, as on a real network. That lets a
                // test remove a device while the node still sends to it.
                if (device != devices.end()) device->second->Receive(out->datagram, now);
            }
        }
    }

    // The node's timers run before the devices', and datagrams move last. A keepalive therefore
    // reaches the node only after its timer check, so long waits have to be made of small steps.
    void Advance(Duration d) {
        now += d;
        if (auto deadline = node.NextDeadline(); deadline && *deadline <= now) node.OnTimer(now);
        for (auto& [port, device] : devices) device->OnTimer(now);
        Pump();
    }

    uint64_t Refused(RelayRefusal cause) const { return node.Relay().Counters().Refused(cause); }

    test::FakeGrants grants;
    test::RelayAllocation allocation = test::MakeRelayAllocation(4);
    DtlsContext server_context;
    DtlsContext client_context;
    RelayNode node;
    std::map<uint16_t, std::unique_ptr<RelayDevice>> devices;
    std::function<void(uint16_t port, const std::vector<uint8_t>&)> tap;
    TimePoint now{1000s};
};

// The caller usually passes Events(), which empties the queue, so a second look at the same device
// finds only newer events.
bool HasEvent(const std::vector<RelayClientEvent>& events, RelayClientEventKind kind) {
    for (const auto& e : events) {
        if (e.kind == kind) return true;
    }
    return false;
}

// The host binds alone first, so the client's later arrival must reach it as a PeerJoined event.
TEST(RelayNode, HostAndClientBindOverDtlsAndExchangeDatagrams) {
    RelayNodeHarness h;
    RelayDevice& host = h.Add(5001, h.allocation.host);
    h.Pump();
    RelayDevice& client = h.Add(5002, h.allocation.client);
    h.Pump();
    ASSERT_TRUE(host.Relay().Bound());
    ASSERT_TRUE(client.Relay().Bound());
    EXPECT_TRUE(HasEvent(host.Events(), RelayClientEventKind::PeerJoined));
    for (int i = 0; i < 20; ++i) {
        // The sizes differ by direction, so a payload returned to its own sender would fail the
        // comparison.
        ASSERT_TRUE(host.Send(std::vector<uint8_t>(64, static_cast<uint8_t>(i)), h.now));
        ASSERT_TRUE(client.Send(std::vector<uint8_t>(1100, static_cast<uint8_t>(i)), h.now));
        h.Pump();
        EXPECT_EQ(client.ReadPayload(), std::vector<uint8_t>(64, static_cast<uint8_t>(i)));
        EXPECT_EQ(host.ReadPayload(), std::vector<uint8_t>(1100, static_cast<uint8_t>(i)));
    }
    // 20 rounds with one payload each way make 40.
    EXPECT_EQ(h.node.Relay().Counters().forwarded, 40u);
    EXPECT_EQ(h.node.Unwritable(), 0u);

    client.Leave();
    h.Pump();
    EXPECT_TRUE(HasEvent(host.Events(), RelayClientEventKind::PeerLeft));
    // The client's session ends with its Leave; only the host's is left.
    EXPECT_EQ(h.node.Dtls().Sessions(), 1u);
}

TEST(RelayNode, WrongHmacReplayedBindAndThirdPartyAreRefused) {
    RelayNodeHarness h;
    RelayDevice& host = h.Add(5001, h.allocation.host);
    host.keep_written = true;
    h.Pump();
    ASSERT_TRUE(host.Relay().Bound());
    ASSERT_EQ(host.written.size(), 2u);                      // Hello, Bind
    const std::vector<uint8_t> host_bind = host.written[1];  // what a replay would carry

    auto wrong_key = h.allocation.client;
    // One flipped bit in the key is enough to spoil the proof, while the allocation id and role
    // stay valid.
    wrong_key.key[3] ^= 0x10;
    RelayDevice& forger = h.Add(5003, wrong_key);
    RelayDevice& client = h.Add(5002, h.allocation.client);
    // Pumped before the third device is added, so that the real client already holds the slot. The
    // third device has correct credentials and is turned away only because the slot is taken; the
    // forger must not have taken it either.
    h.Pump();
    RelayDevice& third = h.Add(5004, h.allocation.client);
    h.Pump();
    EXPECT_TRUE(client.Relay().Bound());
    auto forged = forger.Events();
    ASSERT_EQ(forged.size(), 1u);
    EXPECT_EQ(forged[0].refusal, RelayRefusal::BadProof);
    auto third_events = third.Events();
    ASSERT_EQ(third_events.size(), 1u);
    EXPECT_EQ(third_events[0].refusal, RelayRefusal::Occupied);

    // The replay: a fresh session asks for a challenge, then sends the host's old bind.
    RelayDevice& replayer = h.Add(5005, h.allocation.client);
    h.Pump();
    ASSERT_TRUE(replayer.Dtls().Established());
    // Written straight into the DTLS session, bypassing the replayer's own RelayClient. The old
    // bind is correctly signed but carries the nonce of the host's session, so it fails as stale
    // and not as a bad proof.
    ASSERT_TRUE(replayer.Dtls().Write(host_bind));
    h.Pump();
    EXPECT_EQ(h.Refused(RelayRefusal::StaleNonce), 1u);
    EXPECT_EQ(h.Refused(RelayRefusal::BadProof), 1u);
    EXPECT_EQ(h.Refused(RelayRefusal::Occupied), 2u);  // the third party, the replayer's own bind
    // The pair still works.
    ASSERT_TRUE(host.Send(HexBytes("0102"), h.now));
    h.Pump();
    EXPECT_EQ(client.ReadPayload(), HexBytes("0102"));
}

TEST(RelayNode, ShutdownTellsEveryDevice) {
    RelayNodeHarness h;
    RelayDevice& host = h.Add(5001, h.allocation.host);
    RelayDevice& client = h.Add(5002, h.allocation.client);
    h.Pump();
    h.node.Shutdown(h.now);
    h.Pump();
    for (RelayDevice* d : {&host, &client}) {
        const auto events = d->Events();
        ASSERT_FALSE(events.empty());
        // Bound and peer events come earlier in the queue, so only the last one is compared.
        EXPECT_EQ(events.back().kind, RelayClientEventKind::Closed);
        EXPECT_EQ(events.back().close_reason, RelayCloseReason::Shutdown);
    }
    EXPECT_EQ(h.node.Dtls().Sessions(), 0u);
}

TEST(RelayNode, QuietDevicesKeepTheirSlotWithKeepalivesAndSilentOnesExpire) {
    RelayNodeHarness h;
    RelayDevice& host = h.Add(5001, h.allocation.host);
    RelayDevice& client = h.Add(5002, h.allocation.client);
    h.Pump();
    // One minute is twice the idle limit, so both devices survive only if their keepalives count
    // as activity. One-second steps let each keepalive arrive in time.
    for (int i = 0; i < 60; ++i) h.Advance(1s);  // keepalives every 10 s, idle limit 30 s
    EXPECT_TRUE(host.Relay().Bound());
    EXPECT_EQ(h.node.Relay().Counters().ended_idle, 0u);
    h.devices.erase(5002);  // the client vanishes without a word
    (void)client;
    // 35 s exceeds the 30 s limit for the vanished client, while the host keeps sending keepalives
    // and must not be expired with it.
    for (int i = 0; i < 35; ++i) h.Advance(1s);
    EXPECT_EQ(h.node.Relay().Counters().ended_idle, 1u);
    EXPECT_TRUE(HasEvent(host.Events(), RelayClientEventKind::PeerLeft));
    EXPECT_TRUE(host.Relay().Bound());
}

TEST(RelayNode, APeersSilenceEndsNoSessionButTheRelaysSilenceDoes) {
    RelayNodeHarness h;
    RelayDevice& host = h.Add(5001, h.allocation.host);
    RelayDevice& client = h.Add(5002, h.allocation.client);
    h.Pump();
    ASSERT_TRUE(client.Relay().Bound());
    h.devices.erase(5002);  // the other device falls silent, its session still held
    (void)client;
    for (int i = 0; i < 25 * 4; ++i) h.Advance(250ms);  // within the relay's 30 s idle limit
    const auto events = host.Events();
    EXPECT_FALSE(HasEvent(events, RelayClientEventKind::Silent));
    EXPECT_FALSE(HasEvent(events, RelayClientEventKind::PeerLeft));
    EXPECT_TRUE(host.Relay().Bound());
    // Now the relay no longer answers: it is gone, or has forgotten the session.
    std::vector<std::vector<uint8_t>> unanswered;
    const TimePoint cut = h.now;
    while (!host.Relay().Over() && h.now < cut + 30s) {
        h.now += 250ms;
        host.OnTimer(h.now);
        while (auto d = host.PollDatagram()) unanswered.push_back(std::move(*d));
    }
    EXPECT_TRUE(HasEvent(host.Events(), RelayClientEventKind::Silent));
    EXPECT_LE(h.now - cut, RelayClientConfig{}.silence);
    EXPECT_GT(h.now - cut, RelayClientConfig{}.silence - 2s);
    EXPECT_GE(unanswered.size(), 6u);  // a probe a second meanwhile
}

// Sends random bytes by two routes, inside an established session and from addresses without one,
// then checks that the bound pair still works. The fuzzer uses the client's credentials, but the
// client holds the slot.
TEST(RelayNode, BoundedFuzzedDatagramsAndRecordsLeaveItServing) {
    RelayNodeHarness h;
    RelayDevice& host = h.Add(5001, h.allocation.host);
    RelayDevice& client = h.Add(5002, h.allocation.client);
    RelayDevice& fuzzer = h.Add(5003, h.allocation.client);
    h.Pump();
    // The fixed seed repeats the same input on each run, so a failure can be reproduced.
    std::mt19937 rng(99);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> d(rng() % 1300);
        for (auto& b : d) b = static_cast<uint8_t>(rng());
        // Sets the first byte to 1 through 12, so that more records get past the type check and
        // into the parsers.
        if (!d.empty()) d[0] = static_cast<uint8_t>(1 + rng() % 12);  // a likely relay type
        if (i % 2 == 0 && d.size() <= fuzzer.Dtls().MaxPlaintext()) {
            fuzzer.Dtls().Write(d);  // inside the fuzzer's DTLS session
        } else {
            // Takes the odd rounds and records too large for the session. Each round has its own
            // source port, from 0 to 1999, which cannot collide with the devices at 5001 to 5003
            // when Pump looks up replies by port alone.
            h.node.Receive(PeerAddress::V4(10, 0, 0, 1, static_cast<uint16_t>(i)), d, h.now);
        }
        h.Pump();
    }
    const auto& counters = h.node.Relay().Counters();
    uint64_t refused = 0;
    for (uint64_t n : counters.refused) refused += n;
    // The lower bounds show that the random input reached both layers; without them the test could
    // pass with nothing exercised.
    EXPECT_GT(refused, 100u);
    EXPECT_GT(h.node.Dtls().ListenerStats().ignored, 100u);
    ASSERT_TRUE(host.Send(HexBytes("0a0b"), h.now));
    h.Pump();
    EXPECT_EQ(client.ReadPayload(), HexBytes("0a0b"));
}

}  // namespace
}  // namespace talver::net
