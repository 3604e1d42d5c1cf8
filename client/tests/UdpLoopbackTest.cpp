// Two channel layers over real UDP sockets on the loopback interface, driven by the Qt event
// loop: the handshake, messages both ways with injected loss, duplication, reordering and damage,
// the host answering only the sender it accepted, and a port that is taken.
#include <gtest/gtest.h>

#include <QUdpSocket>

#include "client/net/DirectNetwork.h"
#include "client/tests/TestApp.h"
#include "core/platform/Log.h"

namespace talver {
namespace {

using test::App;
using test::RunUntil;

// A free loopback port, by binding port 0 once.
uint16_t FreePort() {
    App();
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

class UdpLoopbackTest : public ::testing::Test {
  protected:
    void Build(FaultConfig hostFaults, FaultConfig clientFaults) {
        App();
        host = std::make_unique<DirectNetwork>(hostLog, hostFaults);
        client = std::make_unique<DirectNetwork>(clientLog, clientFaults);
        port = FreePort();
        host->Layer().SetDirect("127.0.0.1", port);
        client->Layer().SetDirect("127.0.0.1", port);
        host->Layer().OnMessage = [this](uint64_t sender, std::span<const uint8_t> bytes) {
            EXPECT_EQ(sender, CLIENT_CLIENT_ID);
            atHost.emplace_back(bytes.begin(), bytes.end());
        };
        client->Layer().OnMessage = [this](uint64_t sender, std::span<const uint8_t> bytes) {
            EXPECT_EQ(sender, HOST_CLIENT_ID);
            atClient.emplace_back(bytes.begin(), bytes.end());
        };
    }
    void TearDown() override {
        client.reset();
        host.reset();
    }

    Log hostLog, clientLog;
    std::unique_ptr<DirectNetwork> host, client;
    uint16_t port = 0;
    std::vector<std::vector<uint8_t>> atHost, atClient;
};

TEST_F(UdpLoopbackTest, MessagesCrossBothWaysThroughInjectedFaults) {
    const FaultConfig faults{.loss = 0.2,
                             .duplicate = 0.05,
                             .reorder = 0.1,
                             .delayMs = 2,
                             .jitterMs = 3,
                             .corrupt = 0.05,
                             .seed = 5};
    FaultConfig other = faults;
    other.seed = 6;
    Build(faults, other);
    ASSERT_TRUE(host->Layer().StartHost());
    EXPECT_EQ(host->Transport().LocalPort(), port);
    ASSERT_TRUE(client->Layer().StartClient());
    std::vector<std::vector<uint8_t>> sent;
    for (int k = 0; k < 30; ++k) {
        std::vector<uint8_t> message(k == 7 ? 70000 : 10 + k, static_cast<uint8_t>(k));
        sent.push_back(message);
        host->Layer().Send(message);
        client->Layer().Send(message);
    }
    ASSERT_TRUE(
        RunUntil([&] { return atHost.size() == sent.size() && atClient.size() == sent.size(); }));
    EXPECT_EQ(atHost, sent);
    EXPECT_EQ(atClient, sent);
    EXPECT_GT(host->Transport().Faults().Lost(), 0u);
    EXPECT_GT(host->Layer().Stats().retransmits + client->Layer().Stats().retransmits, 0u);
    // Damaged datagrams were refused by their check value, never decoded.
    EXPECT_GT(host->Transport().Faults().Damaged() + client->Transport().Faults().Damaged(), 0u);
    for (const auto* end : {host.get(), client.get()}) {
        EXPECT_EQ(end->Layer().Stats().refused.malformed + end->Layer().Stats().refused.truncated,
                  0u);
    }
    EXPECT_GT(host->Layer().Stats().refused.bad_crc + client->Layer().Stats().refused.bad_crc, 0u);

    client->Layer().Shutdown();
    bool gone = false;
    host->Layer().OnClientDisconnected = [&](uint64_t u) { gone = u == CLIENT_CLIENT_ID; };
    ASSERT_TRUE(RunUntil([&] { return gone; }));
}

TEST_F(UdpLoopbackTest, HostAnswersOnlyTheSenderItAcceptedAndTheClientIgnoresStrangers) {
    Build({}, {});
    ASSERT_TRUE(host->Layer().StartHost());
    // A stranger's garbage gets no answer and does not take the host's attention.
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    stranger.writeDatagram(QByteArray("\x01\x02\x03", 3), QHostAddress::LocalHost, port);
    ASSERT_TRUE(RunUntil([&] { return host->Transport().Stats().received == 1; }));
    ASSERT_TRUE(client->Layer().StartClient());
    ASSERT_TRUE(RunUntil([&] { return client->Layer().Connected() && host->Layer().Connected(); }));
    EXPECT_FALSE(stranger.hasPendingDatagrams());
    // Datagrams to the client from anyone but the host are dropped unread.
    stranger.writeDatagram(QByteArray("\x04", 1), QHostAddress::LocalHost,
                           client->Transport().LocalPort());
    ASSERT_TRUE(RunUntil([&] { return client->Transport().Stats().ignored == 1; }));
    client->Layer().Send({42});
    ASSERT_TRUE(RunUntil([&] { return atHost.size() == 1; }));
    EXPECT_EQ(atHost[0], std::vector<uint8_t>{42});
}

// A second client knocking on a host that serves one is answered at its own address, so it
// hears that the host is busy instead of waiting out its connect timeout.
TEST_F(UdpLoopbackTest, SecondClientIsToldTheHostIsBusyAtItsOwnAddress) {
    Build({}, {});
    ASSERT_TRUE(host->Layer().StartHost());
    ASSERT_TRUE(client->Layer().StartClient());
    ASSERT_TRUE(RunUntil([&] { return client->Layer().Connected() && host->Layer().Connected(); }));
    Log secondLog;
    DirectNetwork second(secondLog);
    second.Layer().SetDirect("127.0.0.1", port);
    bool gone = false;
    second.Layer().OnClientDisconnected = [&](uint64_t) { gone = true; };
    ASSERT_TRUE(second.Layer().StartClient());
    ASSERT_TRUE(RunUntil([&] { return gone; }));
    EXPECT_EQ(second.Layer().Stats().datagrams_in, 1u);  // the refusal, well before a retry
    EXPECT_EQ(host->Transport().Stats().replies, 1u);
    EXPECT_EQ(client->Layer().Stats().refused.Total(), 0u);
    client->Layer().Send({7});
    ASSERT_TRUE(RunUntil([&] { return atHost.size() == 1; }));
}

TEST_F(UdpLoopbackTest, TakenPortOrUnknownAddressRefusesTheStart) {
    Build({}, {});
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port));
    EXPECT_FALSE(host->Layer().StartHost());
    EXPECT_FALSE(host->Layer().IsRunning());
    client->Layer().SetDirect("", port);
    EXPECT_FALSE(client->Layer().StartClient());
}

}  // namespace
}  // namespace talver
