/*
 * Exercises a single DTLS session against a peer in the same process. Most tests join a client and
 * a server through a pair that carries datagrams across until neither has more, with a filter that
 * can watch, change or drop each one; then they read the events, the records and the counters.
 * Contexts holding credentials or trust are built first from the test certificates, and the
 * sessions from them. The cases go from a plain handshake over refused certificates, damaged and
 * replayed records, lost flights and credential loading to a reliable channel inside DTLS over a
 * bad simulated link.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "net/dtls/DtlsError.h"
#include "net/dtls/DtlsSession.h"
#include "net/tests/ChannelPair.h"
#include "net/tests/SecureEnd.h"
#include "net/tests/TestPki.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using test::SharedTestPki;

// The last field says how to take the strings: false means PEM text, as here, and true means file
// paths, as in CredentialsAndTrustLoadFromFiles.
DtlsContext ServerContext(const PemPair& pair) {
    return DtlsContext::Server({pair.certificate, pair.key, false});
}

DtlsContext TrustingTestCa() {
    return DtlsContext::Client({"", SharedTestPki().ca.certificate});
}

// A client and a server session joined directly: every datagram is handed over at once
// unless `filter` says to drop it (it may also change it).
class DtlsPair {
  public:
    DtlsPair(const DtlsContext& server_context, const DtlsContext& client_context,
             std::string host_name = "relay.test")
        : server(server_context, {}), client(client_context, {std::move(host_name)}) {}

    // Moves datagrams both ways until none is left; returns how many crossed.
    int Pump() {
        int moved = 0;
        // Each delivery can make the receiver answer, hence passes until one finds both queues
        // empty. Time stands still meanwhile and no timer runs, so a flight lost to the filter is
        // not sent again here.
        for (bool any = true; any;) {
            any = false;
            while (auto d = client.PollDatagram()) {
                // Counted before the filter is asked, so the result includes datagrams the filter
                // drops.
                any = true, ++moved;
                if (!filter || filter(true, *d)) server.Receive(*d, now);
            }
            while (auto d = server.PollDatagram()) {
                any = true, ++moved;
                if (!filter || filter(false, *d)) client.Receive(*d, now);
            }
        }
        return moved;
    }

    // Does not report success: a refused certificate also ends with both queues empty, so callers
    // check Established or the events.
    void Handshake() {
        client.Start(now);
        server.Start(now);
        Pump();
    }

    std::vector<DtlsEvent> Events(DtlsSession& s) {
        std::vector<DtlsEvent> out;
        while (auto e = s.PollEvent()) out.push_back(std::move(*e));
        return out;
    }

    DtlsSession server;
    DtlsSession client;
    TimePoint now{std::chrono::seconds(100)};
    std::function<bool(bool from_client, std::vector<uint8_t>&)> filter;  // false drops
};

TEST(DtlsSession, HandshakeThenRecordsBothWays) {
    auto server_context = ServerContext(SharedTestPki().server);
    auto client_context = TrustingTestCa();
    DtlsPair pair(server_context, client_context);
    size_t largest = 0;
    pair.filter = [&](bool, std::vector<uint8_t>& d) {
        largest = std::max(largest, d.size());
        return true;
    };
    pair.Handshake();
    ASSERT_TRUE(pair.client.Established());
    ASSERT_TRUE(pair.server.Established());
    EXPECT_EQ(pair.Events(pair.client).at(0).kind, DtlsEventKind::HandshakeDone);
    EXPECT_EQ(pair.Events(pair.server).at(0).kind, DtlsEventKind::HandshakeDone);
    EXPECT_LE(largest, 1200u);
    // Together these bound the overhead: a record with 1100 bytes of plaintext must still fit a
    // datagram of 1200. The 1100-byte message below checks it in practice.
    EXPECT_GE(pair.client.MaxPlaintext(), 1100u);

    const std::vector<uint8_t> hello(1100, 'x');
    ASSERT_TRUE(pair.client.Write(hello));
    ASSERT_TRUE(pair.server.Write(std::vector<uint8_t>{1, 2}));
    pair.Pump();
    EXPECT_EQ(pair.server.Read(), hello);
    EXPECT_EQ(pair.client.Read(), (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(pair.server.Read());
    EXPECT_LE(largest, 1200u);
    EXPECT_THROW(pair.client.Write(std::vector<uint8_t>(pair.client.MaxPlaintext() + 1)),
                 std::length_error);
}

struct RefusedCase {
    const char* name;       // test name
    const PemPair* server;  // what the server presents
    const char* host_name;  // what the client expects
    bool trust_other_ca;    // the client trusts only an unrelated CA
    const char* reason;     // substring of the client's failure reason
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class DtlsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(DtlsRefused, ClientRefusesTheServer) {
    auto server_context = ServerContext(*GetParam().server);
    // Static, so the second set of certificates is made once for all cases, although only
    // UnknownCa uses it.
    static const test::TestPki other = test::MakeTestPki();
    auto client_context = GetParam().trust_other_ca
                              ? DtlsContext::Client({"", other.ca.certificate})
                              : TrustingTestCa();
    DtlsPair pair(server_context, client_context, GetParam().host_name);
    pair.Handshake();
    EXPECT_FALSE(pair.client.Established());
    EXPECT_FALSE(pair.server.Established());
    const auto client_events = pair.Events(pair.client);
    ASSERT_EQ(client_events.size(), 1u);
    EXPECT_EQ(client_events[0].kind, DtlsEventKind::HandshakeFailed);
    EXPECT_THAT(client_events[0].reason, testing::HasSubstr(GetParam().reason));
    const auto server_events = pair.Events(pair.server);
    ASSERT_EQ(server_events.size(), 1u);  // the client's alert reached the server
    EXPECT_EQ(server_events[0].kind, DtlsEventKind::HandshakeFailed);
    EXPECT_FALSE(pair.client.Write(std::vector<uint8_t>{1}));
}

// WrongHostName and UnknownCa present the same certificate that passes elsewhere; only what the
// client expects or trusts differs. The cases hold pointers into the shared certificates, which
// must outlive the run. The last lambda names each test, so the names may hold only letters,
// digits and underscores and must differ.
INSTANTIATE_TEST_SUITE_P(Table, DtlsRefused,
                         testing::Values(RefusedCase{"WrongHostName", &SharedTestPki().server,
                                                     "other.test", false, "hostname mismatch"},
                                         RefusedCase{"Expired", &SharedTestPki().expired,
                                                     "relay.test", false, "expired"},
                                         RefusedCase{"SelfSigned", &SharedTestPki().self_signed,
                                                     "relay.test", false, "self-signed"},
                                         RefusedCase{"UnknownCa", &SharedTestPki().server,
                                                     "relay.test", true,
                                                     "certificate verification failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

class DtlsEstablished : public testing::Test {
  protected:
    // The fatal check stops a test before its body if the handshake failed. Draining the
    // HandshakeDone events lets tests expect an empty queue afterwards.
    void SetUp() override {
        pair_.Handshake();
        ASSERT_TRUE(pair_.server.Established());
        pair_.Events(pair_.server);
        pair_.Events(pair_.client);
    }

    // Returns the datagram carrying `plaintext` from the client, not yet delivered.
    std::vector<uint8_t> Sealed(std::vector<uint8_t> plaintext) {
        // Each call seals a new record with the next sequence number, so equal plaintexts give
        // different datagrams. It takes the first datagram in the queue, so an earlier one must
        // not be left there. EXPECT is used since ASSERT cannot return from a function with a
        // result.
        EXPECT_TRUE(pair_.client.Write(plaintext));
        auto d = pair_.client.PollDatagram();
        EXPECT_TRUE(d);
        return *d;
    }

    DtlsContext server_context_ = ServerContext(SharedTestPki().server);
    DtlsContext client_context_ = TrustingTestCa();
    DtlsPair pair_{server_context_, client_context_};
};

TEST_F(DtlsEstablished, TamperedReplayedAndGarbageDatagramsAreDroppedAndCounted) {
    auto tampered = Sealed({1, 2, 3, 4});
    tampered[tampered.size() - 3] ^= 0x40;  // inside the ciphertext or tag
    pair_.server.Receive(tampered, pair_.now);
    EXPECT_FALSE(pair_.server.Read());
    EXPECT_EQ(pair_.server.Stats().refused_records, 1u);

    const auto good = Sealed({5, 6});
    // Delivered twice: the first copy is read, the second has a sequence number already seen, so
    // it is dropped and the count goes from 1 to 2.
    pair_.server.Receive(good, pair_.now);
    EXPECT_EQ(pair_.server.Read(), (std::vector<uint8_t>{5, 6}));
    pair_.server.Receive(good, pair_.now);  // replayed
    EXPECT_FALSE(pair_.server.Read());
    EXPECT_EQ(pair_.server.Stats().refused_records, 2u);

    // None of these is a record: one is empty, one is shorter than the 13-byte header, one has a
    // type DTLS does not define. They count as malformed, apart from the two well-formed records
    // refused above.
    for (const std::vector<uint8_t>& garbage :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{23, 0xFE}, std::vector<uint8_t>(40, 0xAA)}) {
        pair_.server.Receive(garbage, pair_.now);
    }
    EXPECT_EQ(pair_.server.Stats().refused_malformed, 3u);
    EXPECT_TRUE(pair_.server.Established());
    EXPECT_TRUE(pair_.Events(pair_.server).empty());
    pair_.server.Receive(Sealed({9}), pair_.now);
    EXPECT_EQ(pair_.server.Read(), (std::vector<uint8_t>{9}));
}

// A link that damages datagrams: whatever byte of an application record is changed, and however,
// the record is dropped (or, where the byte does not matter, read) and the session stays open
// for the next one, as an invalid record must be discarded silently.
TEST_F(DtlsEstablished, ADamagedRecordIsDroppedAndTheSessionStaysOpen) {
    const std::vector<uint8_t> plaintext(40, 0x33);
    const size_t size = Sealed(plaintext).size();
    pair_.server.Receive(Sealed(plaintext), pair_.now);  // the sequence runs on past the first
    pair_.server.Read();
    // Counts damaged records that were still read. The bound below, 8 * 8, allows fewer than eight
    // byte positions in which all eight flips go unnoticed.
    int read = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<uint8_t>(1u << bit);
        for (size_t at = 0; at < size; ++at) {
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(mask));
            auto damaged = Sealed(plaintext);
            damaged[at] ^= mask;
            pair_.server.Receive(damaged, pair_.now);
            if (pair_.server.Read()) ++read;
            ASSERT_TRUE(pair_.Events(pair_.server).empty());
            ASSERT_TRUE(pair_.server.Established());
            // A fresh record must get through after each damaged one. Had a flipped sequence
            // number moved the replay window far forward, this record would look too old and be
            // lost.
            pair_.server.Receive(Sealed({7}), pair_.now);
            ASSERT_EQ(pair_.server.Read(), (std::vector<uint8_t>{7}));
        }
    }
    // Only the bytes outside what the record's tag covers may change unseen.
    EXPECT_LT(read, 8 * 8);
}

TEST(DtlsSession, HandshakeRetransmitWaitDoublesUpToTheLongest) {
    // In the third case the waits run 10,000, then 20,000, then 40,000 cut to 25,000, and stay
    // there. In the first, 32 s would double to 64 s and is cut to 60 s.
    const struct {
        Duration initial, longest;
        std::vector<unsigned> waits_us;  // from the first on
    } cases[] = {
        {1s,
         60s,
         {1'000'000, 2'000'000, 4'000'000, 8'000'000, 16'000'000, 32'000'000, 60'000'000,
          60'000'000}},
        {1s, 4s, {1'000'000, 2'000'000, 4'000'000, 4'000'000}},
        {10ms, 25ms, {10'000, 20'000, 25'000, 25'000}},
        {2s, 1s, {2'000'000, 2'000'000}},  // never below the first
    };
    for (const auto& c : cases) {
        unsigned previous = 0;
        std::vector<unsigned> waits;
        for (size_t k = 0; k < c.waits_us.size(); ++k) {
            // Each result is fed back as the previous wait, and 0 asks for the first one.
            previous = DtlsSession::NextRetransmitUs(previous, c.initial, c.longest);
            waits.push_back(previous);
        }
        EXPECT_EQ(waits, c.waits_us);
    }
}

TEST_F(DtlsEstablished, CloseReachesThePeer) {
    pair_.client.Close();
    pair_.Pump();
    const auto events = pair_.Events(pair_.server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DtlsEventKind::Closed);
    EXPECT_FALSE(pair_.client.Write(std::vector<uint8_t>{1}));
}

// OpenSSL's handshake timer runs on the wall clock: the test lets a few real milliseconds pass
// (the timer starts at 10 ms) while the caller's time jumps past each deadline.
TEST(DtlsSession, LostFlightIsRetransmittedOnTheCallersTimer) {
    auto server_context = ServerContext(SharedTestPki().server);
    auto client_context = TrustingTestCa();
    DtlsSession server(server_context, {"", 1200, 10ms});
    DtlsSession client(client_context, {"relay.test", 1200, 10ms});
    TimePoint now{std::chrono::seconds(5)};
    client.Start(now);
    while (client.PollDatagram()) {
    }  // the ClientHello is lost
    ASSERT_TRUE(client.NextDeadline());
    std::optional<std::vector<uint8_t>> again;
    // The bound turns a missing retransmission into a failure after 2000 sleeps of at least 1 ms,
    // instead of a hang.
    for (int attempt = 0; attempt < 2000 && !again; ++attempt) {
        // Jumps straight to the deadline; max keeps the caller's time from running backwards when
        // the deadline is already behind.
        now = std::max(now, *client.NextDeadline());
        client.OnTimer(now);
        again = client.PollDatagram();
        if (!again) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(again) << "no retransmission";
    EXPECT_GE(client.Stats().retransmits, 1u);
    server.Receive(*again, now);
    for (bool any = true; any;) {
        any = false;
        while (auto d = server.PollDatagram()) any = true, client.Receive(*d, now);
        while (auto d = client.PollDatagram()) any = true, server.Receive(*d, now);
    }
    EXPECT_TRUE(client.Established());
    EXPECT_TRUE(server.Established());
}

TEST(DtlsContext, BadCredentialsAreRefused) {
    const auto& pki = SharedTestPki();
    EXPECT_THROW(DtlsContext::Server({"not a certificate", pki.server.key, false}), DtlsError);
    EXPECT_THROW(DtlsContext::Server({pki.server.certificate, "not a key", false}), DtlsError);
    try {
        DtlsContext::Server({pki.server.certificate, pki.ca.key, false});
        FAIL() << "a key of another certificate was accepted";
    } catch (const DtlsError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("does not match"));
    }
    EXPECT_THROW(DtlsContext::Server({"/nonexistent/cert.pem", "/nonexistent/key.pem", true}),
                 DtlsError);
    EXPECT_THROW(DtlsContext::Client({"/nonexistent/ca.pem", ""}), DtlsError);
    EXPECT_THROW(DtlsContext::Client({"", "no pem here"}), DtlsError);
    EXPECT_NO_THROW(DtlsContext::Client({}));  // the system roots
    // A client must be told which host to expect, so a default config is refused at construction;
    // DtlsPair gives the same config to its server.
    EXPECT_THROW(DtlsSession(DtlsContext::Client({}), {}), std::invalid_argument);
}

TEST(DtlsContext, CredentialsAndTrustLoadFromFiles) {
    const auto& pki = SharedTestPki();
    const std::string dir = testing::TempDir();
    const std::string cert = dir + "talver_server_cert.pem", key = dir + "talver_server_key.pem",
                      ca = dir + "talver_ca.pem";
    // Each unnamed stream closes at the end of its statement, so the files are complete before the
    // contexts read them.
    std::ofstream(cert) << pki.server.certificate << pki.ca.certificate;  // leaf, then chain
    std::ofstream(key) << pki.server.key;
    std::ofstream(ca) << pki.ca.certificate;
    auto server_context = DtlsContext::Server({cert, key, true});
    auto client_context = DtlsContext::Client({ca, ""});
    DtlsPair pair(server_context, client_context);
    pair.Handshake();
    // EXPECT, not ASSERT: a failure must not return before the files are removed.
    EXPECT_TRUE(pair.client.Established());
    std::remove(cert.c_str());
    std::remove(key.c_str());
    std::remove(ca.c_str());
}

// The composition the relay transport uses: the reliable channel's datagrams inside DTLS
// records, over a lossy, duplicating, reordering link that also corrupts some datagrams.
TEST(DtlsComposition, ChannelOverDtlsOverALossyLinkDelivers) {
    auto server_context = ServerContext(SharedTestPki().server);
    auto client_context = TrustingTestCa();
    ChannelConfig channel = test::TestConfig("1.0");
    // Leaves DTLS room for its own overhead: HandshakeThenRecordsBothWays shows 1100 bytes of
    // plaintext fitting into 1200.
    channel.max_datagram = 1100;
    test::SecureEnd host(server_context, {}, Role::Host, channel, test::SeededRandom(1));
    test::SecureEnd client(client_context, {"relay.test"}, Role::Client, channel,
                           test::SeededRandom(2));
    test::SimNetwork net(client.Endpoint(), host.Endpoint(), {}, {}, 21);
    client.Start(net.Now());
    // The handshake runs before the links are made bad; loss and damage start only once both ends
    // have reported an event.
    ASSERT_TRUE(
        net.RunUntil([&] { return !client.Events().empty() && !host.Events().empty(); }, 10s));
    ASSERT_EQ(client.Events()[0].kind, ChannelEventKind::Connected);

    test::SimLinkConfig bad;
    bad.loss = 0.15;
    bad.duplicate = 0.05;
    bad.reorder = 0.1;
    bad.jitter = 3ms;
    net.AtoB().Reconfigure(bad);
    net.BtoA().Reconfigure(bad);
    uint64_t corrupted = 0;
    net.TapAtoB([&](std::vector<uint8_t>& d) {
        // Hits about one in sixteen of the larger datagrams, chosen by the low bits of a
        // ciphertext byte. Byte 60 lies past the headers, so the flip breaks the record's tag
        // check.
        if (d.size() > 100 && (d[50] & 0x0F) == 0) d[60] ^= 0x01, ++corrupted;
    });
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < 30; ++i) {
        // Sizes run from 0 to 29 * 331 = 9599 bytes, so the first message is empty and those from
        // the fifth on (1324 bytes) exceed one datagram. The 1 MiB message after the loop needs at
        // least 954 datagrams of 1100 bytes.
        sent.push_back(std::vector<uint8_t>(i * 331, static_cast<uint8_t>(i)));
        ASSERT_TRUE(client.Channel().Send(sent.back(), net.Now()));
    }
    sent.push_back(std::vector<uint8_t>(1 << 20, 0x77));
    ASSERT_TRUE(client.Channel().Send(sent.back(), net.Now()));
    // Logs are counted apart from messages: messages_in must reach 31 without this one, and
    // logs_in is awaited last.
    client.Channel().SendLog("Клиент запущен", net.Now());
    ASSERT_TRUE(
        net.RunUntil([&] { return host.Channel().Stats().messages_in == sent.size(); }, 600s));
    std::vector<std::vector<uint8_t>> got;
    for (const auto& e : host.Events()) {
        if (e.kind == ChannelEventKind::Message) got.push_back(e.message);
    }
    EXPECT_EQ(got, sent);
    EXPECT_GT(corrupted, 0u);
    EXPECT_GE(host.Dtls().Stats().refused_records, corrupted);  // plus the link's duplicates
    EXPECT_EQ(host.Channel().Stats().refused.malformed, 0u);    // DTLS stopped every one
    ASSERT_TRUE(net.RunUntil([&] { return host.Channel().Stats().logs_in == 1; }, 10s));
}

}  // namespace
}  // namespace talver::net
