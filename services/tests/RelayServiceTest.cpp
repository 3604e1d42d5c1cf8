/*
 * Drives a relay in this process over real loopback UDP, with devices that speak DTLS to it. Tests
 * that need a pair take both sides' credentials from Allocate, make a device for each, and wait in
 * RunUntil until both are bound. RunUntil is handed the devices that must keep running while a
 * condition is awaited, so a bound pair is passed along even when another device is under test.
 * Outcomes are read from payloads, device events, the relay's metrics text and its log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "net/relay/RelayWire.h"
#include "net/testsupport/LoopbackSocket.h"
#include "services/testsupport/InProcessRelay.h"
#include "services/testsupport/SocketDevice.h"

namespace talver::services {
namespace {

using net::RelayClientEventKind;
using net::RelayRefusal;
using test::InProcessRelay;
using test::RunUntil;
using test::SocketDevice;

class RelayServiceTest : public testing::Test {
  protected:
    InProcessRelay relay_;
    // Has to stay below relay_: members are initialised in the order declared, and this one asks
    // the relay for its CA file.
    net::DtlsContext trust_ = net::DtlsContext::Client({relay_.CaFile(), ""});

    // The device returned has been started but is not bound yet; callers wait for that with
    // RunUntil.
    std::unique_ptr<SocketDevice> Device(const net::RelayCredentials& who) {
        auto d = std::make_unique<SocketDevice>(trust_, relay_.Port(), who);
        d->device.Start(std::chrono::steady_clock::now());
        return d;
    }

    // Returns the first refusal event `d` sees (waiting for it).
    std::optional<RelayRefusal> RefusalOf(SocketDevice& d,
                                          const std::vector<SocketDevice*>& others) {
        std::optional<RelayRefusal> refusal;
        // The other devices run along during the wait, so their sessions are not left idle. If no
        // refusal comes before RunUntil gives up, the result is nullopt.
        std::vector<SocketDevice*> all = others;
        all.push_back(&d);
        RunUntil(all, [&] {
            for (const auto& e : d.device.Events()) {
                if (e.kind == RelayClientEventKind::Refused) refusal = e.refusal;
            }
            return refusal.has_value();
        });
        return refusal;
    }

    // Returns the value of the metric line that starts with `prefix`, 0 when there is none.
    double Metric(const std::string& prefix) {
        std::istringstream text(relay_.Meters().Render(0, 0));
        for (std::string line; std::getline(text, line);) {
            if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(line.rfind(' ') + 1));
        }
        return 0;
    }
};

TEST_F(RelayServiceTest, TwoDevicesBindToOneAllocationAndExchangeDatagrams) {
    const auto allocation = relay_.Allocate();
    auto host = Device(allocation.host);
    auto client = Device(allocation.client);
    ASSERT_TRUE(RunUntil({host.get(), client.get()}, [&] {
        return host->device.Relay().Bound() && client->device.Relay().Bound();
    }));
    for (int i = 0; i < 10; ++i) {
        // Each round fills its 64 bytes with its own number, so a payload left over from an
        // earlier round would fail the comparison.
        const std::vector<uint8_t> ping(64, static_cast<uint8_t>(i));
        ASSERT_TRUE(host->device.Send(ping, std::chrono::steady_clock::now()));
        std::optional<std::vector<uint8_t>> got;
        ASSERT_TRUE(RunUntil({host.get(), client.get()}, [&] {
            got = client->device.ReadPayload();
            return got.has_value();
        }));
        EXPECT_EQ(*got, ping);
        ASSERT_TRUE(client->device.Send(*got, std::chrono::steady_clock::now()));
        ASSERT_TRUE(RunUntil({host.get(), client.get()},
                             [&] { return host->device.ReadPayload().has_value(); }));
    }
    // The store keeps the allocation alive while it is used.
    EXPECT_TRUE(relay_.Store().GetAllocation("alloc-1").has_value());
}

TEST_F(RelayServiceTest, WrongHmacReplayedBindAndThirdPartyAreRefusedAndCounted) {
    const auto allocation = relay_.Allocate();
    auto host = Device(allocation.host);
    // Set before the first RunUntil, so that the host's messages are kept from the start; the bind
    // replayed below is the one at index 1, after the hello.
    host->device.keep_written = true;
    auto client = Device(allocation.client);
    ASSERT_TRUE(RunUntil({host.get(), client.get()}, [&] {
        return host->device.Relay().Bound() && client->device.Relay().Bound();
    }));

    auto forged = allocation.host;
    // One flipped bit spoils the key while the allocation id stays right, so the relay finds the
    // allocation and refuses the proof.
    forged.key[0] ^= 1;
    auto forger = Device(forged);
    EXPECT_EQ(RefusalOf(*forger, {host.get(), client.get()}), RelayRefusal::BadProof);

    // These credentials are correct, so the refusal comes from the place being held by the client
    // that is still bound.
    auto third = Device(allocation.client);
    EXPECT_EQ(RefusalOf(*third, {host.get(), client.get()}), RelayRefusal::Occupied);

    // Another session, with a challenge outstanding, replays the host's bind: that bind
    // answers the host's own challenge, long used up.
    auto replayer = Device(forged);
    // The wait for this refusal also shows that the DTLS session is up, which the writes below
    // need. The new hello then gets the session a fresh challenge, which the host's old bind does
    // not answer.
    EXPECT_EQ(RefusalOf(*replayer, {host.get(), client.get()}), RelayRefusal::BadProof);
    ASSERT_TRUE(replayer->device.Dtls().Write(net::EncodeRelayHello({})));
    ASSERT_TRUE(replayer->device.Dtls().Write(host->device.written.at(1)));
    replayer->Flush();

    // The refusals reach the metrics within a second or two.
    ASSERT_TRUE(RunUntil(
        {host.get(), client.get(), replayer.get()},
        [&] {
            // At least one is asked for and not exactly one, since both the forger and the
            // replayer were refused for a bad proof.
            return Metric("talver_refusals_total{cause=\"wrong_hmac\"}") >= 1 &&
                   Metric("talver_refusals_total{cause=\"third_party\"}") >= 1 &&
                   Metric("talver_refusals_total{cause=\"replayed_bind\"}") >= 1;
        },
        std::chrono::seconds(5)));
    // The pair still talks.
    ASSERT_TRUE(host->device.Send(std::vector<uint8_t>{1, 2, 3}, std::chrono::steady_clock::now()));
    ASSERT_TRUE(RunUntil({host.get(), client.get()},
                         [&] { return client->device.ReadPayload().has_value(); }));
    // Stop joins the relay's thread, so that thread no longer adds to the log while it is read.
    relay_.Stop();
    EXPECT_THAT(relay_.Log(), testing::HasSubstr("\"cause\":\"wrong_hmac\""));
}

// A UDP source address can be forged, so until the sender has shown that it receives at its
// address, an answer larger than the request would multiply traffic sent to someone else. The
// probe only produces a genuine hello; the plain socket sends it.
TEST_F(RelayServiceTest, ASpoofedSourceGetsNoAnswerLargerThanItsRequest) {
    net::test::LoopbackSocket spoofer(relay_.Port());
    net::DtlsSession probe(trust_, {"localhost"});
    probe.Start(std::chrono::steady_clock::now());
    const auto hello = *probe.PollDatagram();
    std::vector<std::vector<uint8_t>> requests = {{}, {22}, std::vector<uint8_t>(500, 0x16)};
    // The cuts end the hello at different depths: after 20 bytes, for instance, the 13-byte record
    // header is whole but the 12-byte handshake header is not.
    for (size_t cut : {20u, 45u, 61u}) requests.emplace_back(hello.begin(), hello.begin() + cut);
    requests.push_back(hello);  // last: its answer shows the others were all handled
    for (const auto& r : requests) spoofer.Send(r);
    std::vector<std::vector<uint8_t>> answers;
    while (auto a = spoofer.Receive(2000)) {
        answers.push_back(*a);
        // Byte 13 is the first after the DTLS record header and holds the handshake type. Leaving
        // here saves waiting out another 2 s for an answer that is not due.
        if (a->size() > 13 && (*a)[13] == 3) break;  // the HelloVerifyRequest to the hello
    }
    // One answer to seven datagrams means that the malformed ones got silence.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_LE(answers[0].size(), hello.size());
    EXPECT_LT(answers[0].size(), 64u);
}

TEST_F(RelayServiceTest, FuzzedDatagramsAreCountedAndEveryoneElseIsServed) {
    const auto allocation = relay_.Allocate();
    auto host = Device(allocation.host);
    auto client = Device(allocation.client);
    ASSERT_TRUE(RunUntil({host.get(), client.get()}, [&] {
        return host->device.Relay().Bound() && client->device.Relay().Bound();
    }));
    net::test::LoopbackSocket fuzzer(relay_.Port());
    // The fixed seed makes each run send the same bytes.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> d(rng() % 1500);
        for (auto& b : d) b = static_cast<uint8_t>(rng());
        // Every other datagram of more than two bytes gets a first byte from 20 to 24 and a DTLS
        // version byte, so it looks like a record and can get further into the parsing than plain
        // noise.
        if (d.size() > 2 && i % 2 == 0) d[0] = 20 + rng() % 5, d[1] = 0xFE;
        fuzzer.Send(d);
        // The condition holds at once, so the pair gets a call now and then without holding up the
        // flood.
        if (i % 100 == 0) RunUntil({host.get(), client.get()}, [] { return true; });
    }
    ASSERT_TRUE(RunUntil({host.get(), client.get()}, [&] {
        return Metric("talver_refusals_total{cause=\"relay_not_a_hello\"}") >= 1000;
    }));
    // The pair's own datagrams are counted too, so 3000 is a lower bound.
    EXPECT_GE(Metric("talver_relay_datagrams_total{direction=\"in\"}"), 3000);
    ASSERT_TRUE(host->device.Send(std::vector<uint8_t>{9}, std::chrono::steady_clock::now()));
    ASSERT_TRUE(RunUntil({host.get(), client.get()},
                         [&] { return client->device.ReadPayload().has_value(); }));
}

TEST_F(RelayServiceTest, StoppingTellsTheDevices) {
    const auto allocation = relay_.Allocate();
    auto host = Device(allocation.host);
    auto client = Device(allocation.client);
    ASSERT_TRUE(RunUntil({host.get(), client.get()}, [&] {
        return host->device.Relay().Bound() && client->device.Relay().Bound();
    }));
    // The relay's thread has ended when Stop returns, so whatever the devices learn below was sent
    // before that and is waiting in their sockets.
    relay_.Stop();
    ASSERT_TRUE(RunUntil({host.get(), client.get()}, [&] {
        return host->device.Relay().Over() && client->device.Relay().Over();
    }));
    for (SocketDevice* d : {host.get(), client.get()}) {
        bool told = false;
        for (const auto& e : d->device.Events()) {
            told = told || (e.kind == RelayClientEventKind::Closed &&
                            e.close_reason == net::RelayCloseReason::Shutdown);
        }
        EXPECT_TRUE(told) << "a device learns the relay is stopping, not only that it ended";
    }
}

// A stopped Redis: the relay renews its allocations every 20 ms here, and while the store
// stalls every renewal would wait; the bound pair must keep talking all the same, and the
// renewals catch up once the store goes on.
TEST(RelayStoreStallTest, BoundSessionsKeepForwardingWhileTheStoreStalls) {
    // This test builds its own relay because it needs the short renewal interval, which the
    // fixture does not set.
    InProcessRelay relay("", std::chrono::milliseconds(20));
    const net::DtlsContext trust = net::DtlsContext::Client({relay.CaFile(), ""});
    const auto allocation = relay.Allocate();
    SocketDevice host(trust, relay.Port(), allocation.host);
    SocketDevice client(trust, relay.Port(), allocation.client);
    host.device.Start(std::chrono::steady_clock::now());
    client.device.Start(std::chrono::steady_clock::now());
    ASSERT_TRUE(RunUntil({&host, &client}, [&] {
        return host.device.Relay().Bound() && client.device.Relay().Bound();
    }));
    relay.Store().Stall(true);
    // A failed check below returns at once: the stall must still end, or the renewer's
    // thread would wait on the store for ever and the relay's teardown with it.
    struct Unstall {
        // The guard is declared after the relay and so is destroyed before it, also when an ASSERT
        // returns early. On the normal path the stall is ended twice, here and at the end of the
        // test.
        test::StallableStore& store;
        ~Unstall() { store.Stall(false); }
    } unstall{relay.Store()};
    const auto stalled_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The 300 ms span about 15 renewal intervals of 20 ms. The counter may wrap past 255, which
    // does no harm, as it only fills and labels the payloads.
    for (uint8_t i = 0; std::chrono::steady_clock::now() < stalled_until; ++i) {
        const auto now = std::chrono::steady_clock::now();
        ASSERT_TRUE(host.device.Send(std::vector<uint8_t>{i}, now));
        ASSERT_TRUE(
            RunUntil({&host, &client}, [&] { return client.device.ReadPayload().has_value(); }))
            << "host to client, payload " << int(i);
        ASSERT_TRUE(client.device.Send(std::vector<uint8_t>{i}, std::chrono::steady_clock::now()));
        ASSERT_TRUE(
            RunUntil({&host, &client}, [&] { return host.device.ReadPayload().has_value(); }))
            << "client to host, payload " << int(i);
    }
    // The count is taken while the store is still stalled; taken afterwards, it could already
    // include the renewals that the last check waits for.
    const uint64_t before = relay.Store().Renewals();
    relay.Store().Stall(false);
    EXPECT_TRUE(RunUntil({&host, &client}, [&] { return relay.Store().Renewals() > before; }));
}

}  // namespace
}  // namespace talver::services
