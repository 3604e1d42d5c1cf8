// The networking layer over the reliable channel on simulated links: connection events, whole
// messages in order with the sender's identity, the host log, shutdown after the queue, the
// disconnection after silence, and refusals.
#include <gtest/gtest.h>

#include "core/tests/SimLayerPair.h"
#include "net/channel/ChannelWire.h"

namespace talver::testing {
namespace {

// The received bytes are owned here, so a test can compare them long after the callback that
// delivered them has returned.
struct Received {
    uint64_t sender;
    std::vector<uint8_t> bytes;
};

class ChannelLayerTest : public ::testing::Test {
  protected:
    // Makes a fresh pair of layers and empties both records, so a test must call this before
    // touching pair. The seed goes to the simulated links.
    void Build(SimLinkConfig link = {}, uint64_t seed = 1) {
        pair = std::make_unique<SimLayerPair>(link, seed);
        // Assigning an empty Side clears the records in place. The callbacks set by Watch hold
        // references to these two objects, so they stay valid when a test empties them again for a
        // second match.
        for (auto* side : {&hostSide, &clientSide}) *side = {};
        Watch(pair->host, hostSide);
        Watch(pair->client, clientSide);
    }
    struct Side {
        std::vector<uint64_t> connected, disconnected;
        std::vector<Received> messages;
    };
    static void Watch(ChannelNetworkLayer& layer, Side& side) {
        layer.OnClientConnected = [&side](uint64_t u) { side.connected.push_back(u); };
        layer.OnClientDisconnected = [&side](uint64_t u) { side.disconnected.push_back(u); };
        // The span is a view of bytes the layer owns, so they are copied into the record.
        layer.OnMessage = [&side](uint64_t sender, std::span<const uint8_t> bytes) {
            side.messages.push_back({sender, {bytes.begin(), bytes.end()}});
        };
    }
    // Starts both ends and runs simulated time until they agree that they are connected. It
    // returns void because the ASSERT macros need that; a failed one leaves this helper, not the
    // test that called it.
    void Connect() {
        ASSERT_TRUE(pair->host.StartHost());
        ASSERT_TRUE(pair->client.StartClient());
        ASSERT_TRUE(pair->RunUntil(
            [&] { return pair->host.Connected() && pair->client.Connected(); }, 30s));
    }
    // The content follows from size and tag alone, so a test can build the expected bytes again
    // instead of keeping them. Tag 1 gives 1, 8, 15 and so on modulo 256; since 7 is odd, the
    // pattern repeats after 256 bytes, and a shifted or swapped stretch shows up unless it moved
    // by a multiple of 256.
    static std::vector<uint8_t> Message(size_t size, uint8_t tag) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(tag + i * 7);
        return bytes;
    }

    std::unique_ptr<SimLayerPair> pair;
    // Filled by the callbacks while pair advances simulated time, and read by the tests between
    // those runs.
    Side hostSide, clientSide;
};

struct LinkCase {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and made
    // of letters and digits.
    const char* name;
    SimLinkConfig link;
};

class ChannelLayerLinkTest : public ChannelLayerTest,
                             public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ChannelLayerLinkTest, MessagesArriveWholeInOrderWithTheSendersIdentity) {
    Build(GetParam().link, 3);
    Connect();
    EXPECT_EQ(hostSide.connected, std::vector<uint64_t>{CLIENT_CLIENT_ID});
    // Both ends report the client's id here: the host learns who joined, and the client is told
    // its own identity. Disconnection differs, as the client is then given the host's id.
    EXPECT_EQ(clientSide.connected, std::vector<uint64_t>{CLIENT_CLIENT_ID});
    EXPECT_TRUE(pair->host.IsServer());
    EXPECT_TRUE(pair->client.IsConnectedClient());
    EXPECT_FALSE(pair->client.IsServer());

    std::vector<std::vector<uint8_t>> fromHost, fromClient;
    // The sizes from the host are 3, 14, 25 and so on, with 90000 at k = 5, 18 and 31; the client
    // sends half of that plus one, so 2 bytes at k = 0 and 45001 at k = 5.
    for (int k = 0; k < 40; ++k) {
        // Now and then a message far larger than a datagram, like a saved match.
        const size_t size = k % 13 == 5 ? 90000 : 3 + k * 11;
        fromHost.push_back(Message(size, static_cast<uint8_t>(k)));
        // Client tags run from 100 to 139 and host tags from 0 to 39, so a message that came back
        // to its own sender would not match.
        fromClient.push_back(Message(size / 2 + 1, static_cast<uint8_t>(100 + k)));
        pair->host.Send(fromHost.back());
        pair->client.Send(fromClient.back());
        // A short step between sends keeps new messages joining the queue while earlier large ones
        // are still on their way.
        pair->Advance(3ms);
    }
    ASSERT_TRUE(pair->RunUntil(
        [&] {
            // Both counts must match before the loop below may index the records by k.
            return clientSide.messages.size() == fromHost.size() &&
                   hostSide.messages.size() == fromClient.size();
        },
        120s));
    // Comparing by position checks order as well as content: a message delivered twice or out of
    // turn would put other bytes at some index.
    for (size_t k = 0; k < fromHost.size(); ++k) {
        EXPECT_EQ(clientSide.messages[k].sender, HOST_CLIENT_ID);
        EXPECT_EQ(clientSide.messages[k].bytes, fromHost[k]) << k;
        EXPECT_EQ(hostSide.messages[k].sender, CLIENT_CLIENT_ID);
        EXPECT_EQ(hostSide.messages[k].bytes, fromClient[k]) << k;
    }
    // Loss, damage and reordering must be repaired within the connection, without either end
    // giving it up.
    EXPECT_TRUE(hostSide.disconnected.empty());
    EXPECT_TRUE(clientSide.disconnected.empty());
}

// Runs the test above once per link, on a perfect one and on two faulty ones. The last argument
// turns the name of a case into the end of its test name.
INSTANTIATE_TEST_SUITE_P(
    Links, ChannelLayerLinkTest,
    ::testing::Values(
        LinkCase{"clean", {}},
        LinkCase{"lossy",
                 {.latency = 20ms, .jitter = 5ms, .loss = 0.2, .duplicate = 0.05, .reorder = 0.1}},
        LinkCase{"damaging", {.latency = 20ms, .jitter = 5ms, .loss = 0.1, .corrupt = 0.1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelLayerTest, ClientLogLinesReachTheHostLogAsSingleLines) {
    Build();
    LogLines hostLines(pair->hostLog), clientLines(pair->clientLog);
    Connect();
    pair->client.HostLog("Клиент запущен\nподделка");
    pair->host.HostLog("Хост запущен");
    pair->Advance(1s);
    // The sender's own log keeps the text as given. In the host's copy the line break becomes a
    // space, so one client line stays one entry there.
    EXPECT_TRUE(clientLines.Has("game: Клиент запущен\nподделка"));
    EXPECT_TRUE(hostLines.Has("client: Клиент запущен подделка"));
    EXPECT_TRUE(hostLines.Has("game: Хост запущен"));
    // Forwarding goes one way: what the host writes stays out of the client's log.
    EXPECT_FALSE(clientLines.Has("client: Хост запущен"));
}

// The relay lost the allocation: the host's relay session moves onto a new one while the
// connection runs, and the connection, with what was queued on it, carries on.
TEST_F(ChannelLayerTest, ARelayMoveUnderARunningConnectionKeepsTheConnection) {
    Build();
    int lost = 0;
    pair->host.OnRelayLost = [&lost] { ++lost; };
    RelayServerData first, second;
    first.address = "relay-a.example";
    first.port = 7001;
    second.address = "relay-b.example";
    second.port = 7002;
    // The transport has to count as a relay before it is handed over, since a layer on a direct
    // transport refuses to rebind, as the client shows below.
    pair->hostTransport.kind = TransportKind::Relay;
    pair->host.SetRelayTransport(pair->hostTransport);
    pair->host.SetRelay(first, true);
    pair->host.RelayLost();  // nothing runs yet
    // With no session running there is nothing to move, so the call is refused. The loss reported
    // just before must not reach the callback either, which is why lost ends at 1 and not 2.
    EXPECT_FALSE(pair->host.RebindRelay(second, true));
    Connect();
    pair->host.Send(Message(3000, 1));
    pair->client.Send(Message(200, 2));
    // No simulated time passes between the two sends and this move, so both messages have to
    // survive it.
    EXPECT_TRUE(pair->host.RebindRelay(second, true));
    // The client here runs on the direct transport: there is nothing to move.
    EXPECT_FALSE(pair->client.RebindRelay(second, false));
    pair->host.RelayLost();
    pair->Advance(2s);
    // One configuration for the first relay and one for the move; the rebind refused before the
    // start must leave no entry.
    ASSERT_EQ(pair->hostTransport.configured.size(), 2u);
    EXPECT_EQ(pair->hostTransport.configured[1].address, "relay-b.example");
    EXPECT_EQ(pair->host.Address(), "relay-b.example");
    EXPECT_EQ(pair->host.Port(), 7002);
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(pair->host.Connected());
    EXPECT_TRUE(hostSide.disconnected.empty());
    EXPECT_TRUE(clientSide.disconnected.empty());
    ASSERT_EQ(clientSide.messages.size(), 1u);
    EXPECT_EQ(clientSide.messages[0].bytes, Message(3000, 1));
    ASSERT_EQ(hostSide.messages.size(), 1u);
    EXPECT_EQ(hostSide.messages[0].bytes, Message(200, 2));
    // A count of one shows that the move was not handled as a new connection.
    EXPECT_EQ(hostSide.connected.size(), 1u);
}

TEST_F(ChannelLayerTest, ShutdownDeliversTheQueueThenTheOtherEndHearsOfIt) {
    Build({.latency = 15ms, .loss = 0.2, .duplicate = 0.05, .reorder = 0.1}, 5);
    Connect();
    // The sizes run from 2000 to 2019, so a size alone tells which message arrived, and the check
    // below needs no content.
    for (int k = 0; k < 20; ++k) pair->client.Send(Message(2000 + k, static_cast<uint8_t>(k)));
    pair->client.Shutdown();
    // Shutdown ends the running state at once, while the layer keeps draining: it still has to be
    // advanced until the queue is delivered.
    EXPECT_FALSE(pair->client.IsRunning());
    EXPECT_TRUE(pair->client.Draining());
    pair->client.Send(Message(10, 0));  // after the shutdown: dropped
    ASSERT_TRUE(pair->RunUntil([&] { return !hostSide.disconnected.empty(); }, 30s));
    // Exactly 20, so the ten-byte message sent after the shutdown was not queued behind the
    // others.
    ASSERT_EQ(hostSide.messages.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(hostSide.messages[k].bytes.size(), 2000u + k);
    EXPECT_EQ(hostSide.disconnected, std::vector<uint64_t>{CLIENT_CLIENT_ID});
    // The departure of its client ends the host's session too; it does not go back to waiting for
    // another one.
    EXPECT_FALSE(pair->host.IsRunning());
    ASSERT_TRUE(
        pair->RunUntil([&] { return !pair->client.Draining() && !pair->host.Draining(); }, 30s));
    // The end that asked for the shutdown gets no disconnection event about it. Code that reacts
    // to the event must not count on it after its own call.
    EXPECT_TRUE(clientSide.disconnected.empty());
    EXPECT_FALSE(pair->clientTransport.open);
    EXPECT_FALSE(pair->hostTransport.open);
}

TEST_F(ChannelLayerTest, TenSecondsOfSilenceEndTheConnectionOnBothEnds) {
    Build({.latency = 10ms});
    Connect();
    net::TimePoint hostGone{}, clientGone{};
    // Replaces the callback set by Watch, so it has to fill the record itself besides noting the
    // simulated time.
    pair->host.OnClientDisconnected = [&](uint64_t u) {
        hostSide.disconnected.push_back(u);
        hostGone = pair->now;
    };
    pair->client.OnClientDisconnected = [&](uint64_t u) {
        clientSide.disconnected.push_back(u);
        clientGone = pair->now;
    };
    // The idle time is well above the ten-second limit, so an idle connection without keep-alives
    // would already have ended here.
    pair->Advance(25s);  // keep-alives hold an idle connection
    EXPECT_TRUE(hostSide.disconnected.empty());
    // A loss of 1.0 drops all datagrams from now on, so neither end can tell the other that it is
    // leaving.
    pair->Reconfigure({.latency = 10ms, .loss = 1.0});
    ASSERT_TRUE(pair->RunUntil(
        [&] { return !hostSide.disconnected.empty() && !clientSide.disconnected.empty(); }, 30s));
    // The ten seconds count from hostHeard and not from the moment the link was cut. The two ends
    // may therefore give up at different times, and each is measured against its own mark.
    EXPECT_EQ(hostGone - pair->hostHeard, 10s);
    EXPECT_EQ(clientGone - pair->clientHeard, 10s);
    EXPECT_EQ(hostSide.disconnected, std::vector<uint64_t>{CLIENT_CLIENT_ID});
    EXPECT_EQ(clientSide.disconnected, std::vector<uint64_t>{HOST_CLIENT_ID});
    EXPECT_FALSE(pair->host.IsRunning());
    EXPECT_FALSE(pair->client.IsRunning());
    // Ending by silence leaves nothing to drain, unlike a shutdown with a peer that still answers.
    EXPECT_FALSE(pair->host.Draining());
}

TEST_F(ChannelLayerTest, ClientWithoutAHostGivesUpAndReportsTheHostGone) {
    Build();
    ASSERT_TRUE(pair->client.StartClient());
    // A queued message must not keep the client trying: it still gives up and closes its
    // transport.
    pair->client.Send(Message(10, 1));  // waits for the handshake
    ASSERT_TRUE(pair->RunUntil([&] { return !clientSide.disconnected.empty(); }, 30s));
    // The event comes even though no connection was made, so a disconnection may arrive without a
    // connected event before it.
    EXPECT_EQ(clientSide.disconnected, std::vector<uint64_t>{HOST_CLIENT_ID});
    EXPECT_FALSE(pair->client.IsRunning());
    EXPECT_FALSE(pair->clientTransport.open);
}

TEST_F(ChannelLayerTest, HostWithoutAClientStopsAtOnceOnShutdown) {
    Build();
    ASSERT_TRUE(pair->host.StartHost());
    pair->Advance(60s);  // a host waits as long as it takes
    EXPECT_TRUE(pair->host.IsRunning());
    // Without a peer there is no queue to deliver, so the checks below hold straight after the
    // call, with no simulated time in between.
    pair->host.Shutdown();
    EXPECT_FALSE(pair->host.IsRunning());
    EXPECT_FALSE(pair->host.Draining());
    EXPECT_FALSE(pair->hostTransport.open);
    EXPECT_TRUE(hostSide.disconnected.empty());
}

TEST_F(ChannelLayerTest, RefusedDatagramsChangeNothing) {
    Build();
    ASSERT_TRUE(pair->host.StartHost());
    const std::vector<uint8_t> garbage = {0xFF, 0x00, 0x13, 0x37};
    EXPECT_FALSE(pair->host.Receive(garbage, pair->now));
    // An empty datagram is refused in the same way as a malformed one.
    EXPECT_FALSE(pair->host.Receive({}, pair->now));
    // Polling gives the host the chance to send an answer it had merely put off; the count of zero
    // shows there was none.
    pair->host.Poll(pair->now);
    EXPECT_EQ(pair->hostTransport.sent, 0u);
    ASSERT_TRUE(pair->client.StartClient());  // the real client still gets in
    ASSERT_TRUE(pair->RunUntil([&] { return pair->client.Connected(); }, 10s));
    EXPECT_FALSE(pair->client.Receive(garbage, pair->now));
    // Bytes that do not parse are dropped without ending a connection that is already up.
    EXPECT_TRUE(pair->client.Connected());
}

// A second client knocks while a match runs: it hears at once, at its own address, that the
// host is busy (and gives up without waiting out its connect timeout), while the match goes on
// and the connected client never sees the refusal.
TEST_F(ChannelLayerTest, ASecondClientIsToldAtOnceThatTheHostIsBusy) {
    Build({.latency = 10ms});
    Connect();
    // The stranger has a link of its own with 10 ms each way, so a request and its answer take
    // about 20 ms, well inside the 100 ms allowed below.
    SimStranger& stranger = pair->AddStranger({.latency = 10ms});
    LogLines hostLines(pair->hostLog), strangerLines(stranger.log);
    std::vector<uint64_t> strangerGone;
    stranger.layer.OnClientDisconnected = [&](uint64_t u) { strangerGone.push_back(u); };
    ASSERT_TRUE(stranger.layer.StartClient());
    const net::TimePoint knocked = pair->now;
    ASSERT_TRUE(pair->RunUntil([&] { return !strangerGone.empty(); }, 30s));
    EXPECT_LT(pair->now - knocked, 100ms);  // one round trip, not the 10 s connect timeout
    // A refusal is reported through the same event and id as a lost host; the reason is found in
    // the stranger's log alone.
    EXPECT_EQ(strangerGone, std::vector<uint64_t>{HOST_CLIENT_ID});
    bool toldBusy = false;
    for (const auto& line : strangerLines.lines) toldBusy |= line.find("busy") != std::string::npos;
    EXPECT_TRUE(toldBusy);
    EXPECT_EQ(pair->hostTransport.replies, 1u);
    bool logged = false;
    // The phrase must start at byte 5, right after the prefix "net: ", which is five characters
    // long.
    for (const auto& line : hostLines.lines) logged |= line.find("Клиент отклонён") == 5;
    EXPECT_TRUE(logged);
    EXPECT_EQ(pair->host.Stats().refused.stranger, 1u);
    EXPECT_EQ(pair->client.Stats().refused.Total(), 0u);  // no stray refusal reached it
    pair->client.Send(Message(20, 3));
    ASSERT_TRUE(pair->RunUntil([&] { return hostSide.messages.size() == 1; }, 10s));
    EXPECT_TRUE(pair->host.Connected() && pair->client.Connected());
}

// 200 000 connect requests of a stranger (another protocol, a forged line in its version text):
// a bounded number of answers and log lines, none of them more than one line.
TEST_F(ChannelLayerTest, AFloodOfBadConnectRequestsCostsABoundedLog) {
    Build();
    SimStranger& stranger = pair->AddStranger();
    ASSERT_TRUE(pair->host.StartHost());
    // Attached after the start on purpose of the loop below, which expects the stranger's version
    // text in all collected lines; a line about the start would not contain it.
    LogLines hostLines(pair->hostLog);
    const int requests = 200000;
    // Routes the host's answers to the stranger while requests are fed in by hand, and is cleared
    // after the loop.
    pair->hostTransport.replyTo = &stranger.fromHost;
    for (int k = 0; k < requests; ++k) {
        const auto connect = net::Seal(net::EncodeConnect(net::kChannelProtocolVersion + 1, 1 + k,
                                                          "v\n[host] game: forged line", 16));
        // Time is passed in by hand and pair->now stays put: 200000 steps of 50 us make the ten
        // seconds used in the bound below.
        EXPECT_FALSE(pair->host.Receive(connect, pair->now + k * 50us));  // ten seconds of them
    }
    pair->hostTransport.replyTo = nullptr;
    const net::ChannelConfig config;
    // The burst may be spent at once, then one more answer is earned per interval over the ten
    // seconds; the extra one covers the edge of the division. It uses a default configuration, so
    // it has to match what the layers run with.
    const uint64_t most = config.stranger_burst + 10s / config.stranger_interval + 1;
    EXPECT_LE(pair->hostTransport.replies, most);
    EXPECT_LE(hostLines.lines.size(), most);
    for (const auto& line : hostLines.lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The line break in the version text must appear as a backslash and an n, which keeps the
        // forged part inside its own entry.
        EXPECT_NE(line.find("v\\n[host] game: forged line"), std::string::npos) << line;
    }
    // Refusals are counted in full even when no answer or log line is spent on them.
    EXPECT_EQ(pair->host.Stats().refused.stranger, static_cast<uint64_t>(requests));
    ASSERT_TRUE(pair->client.StartClient());  // the real client still gets in
    ASSERT_TRUE(pair->RunUntil([&] { return pair->client.Connected(); }, 10s));
}

TEST_F(ChannelLayerTest, StartRefusedWhenRunningOrWhenTheTransportCannotOpen) {
    Build();
    LogLines hostLines(pair->hostLog);
    pair->hostTransport.failOpen = "порт занят";
    EXPECT_FALSE(pair->host.StartHost());
    EXPECT_FALSE(pair->host.IsRunning());
    // The transport's own reason is carried into the log line.
    EXPECT_TRUE(hostLines.Has("net: Хост не запущен: порт занят"));
    // The failed start must leave the layer able to start once the transport can open.
    pair->hostTransport.failOpen.reset();
    ASSERT_TRUE(pair->host.StartHost());
    EXPECT_FALSE(pair->host.StartHost());
    // A running layer refuses a start in either role, and the refused client start must not change
    // it from host to client.
    EXPECT_FALSE(pair->host.StartClient());
    EXPECT_TRUE(pair->host.IsHost());
}

TEST_F(ChannelLayerTest, NothingIsSentWhileStopped) {
    Build();
    pair->client.Send(Message(10, 1));
    pair->client.HostLog("строка");
    pair->client.Shutdown();
    EXPECT_EQ(pair->clientTransport.sent, 0u);
    EXPECT_FALSE(pair->client.IsRunning());
    // The id is already known on a layer that has not been started.
    EXPECT_EQ(pair->client.LocalClientId(), CLIENT_CLIENT_ID);
}

TEST_F(ChannelLayerTest, SecondMatchOnTheSameLayersAfterAShutdown) {
    Build();
    Connect();
    pair->host.Shutdown();
    ASSERT_TRUE(pair->RunUntil([&] { return !clientSide.disconnected.empty(); }, 30s));
    // Both ends have to finish draining first, so that the second match does not begin while the
    // first is still closing.
    ASSERT_TRUE(
        pair->RunUntil([&] { return !pair->host.Draining() && !pair->client.Draining(); }, 30s));
    // Emptied so that the count of one below speaks for the second match; the callbacks still
    // write to these same objects.
    hostSide = {};
    clientSide = {};
    Connect();
    pair->client.Send(Message(5, 9));
    ASSERT_TRUE(pair->RunUntil([&] { return hostSide.messages.size() == 1; }, 10s));
    EXPECT_EQ(hostSide.messages[0].bytes, Message(5, 9));
}

}  // namespace
}  // namespace talver::testing
