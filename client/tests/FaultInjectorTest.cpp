// The fault adapter, not the fault model (net/tests covers that): talver-cli's settings in
// whole milliseconds reach the shared model field by field, its plans come back in
// milliseconds, and the UDP transport sends what they say: nothing, two copies, a damaged copy
// while the caller's bytes stay whole, or a copy held back for its delay.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <bit>

#include "client/net/FaultInjector.h"
#include "client/net/UdpDatagramTransport.h"
#include "client/tests/TestApp.h"

namespace talver {
namespace {

// One setting of talver-cli's, with certain probabilities so that its plan is known.
struct SettingCase {
    const char* name;
    FaultConfig config;
    bool active;              // FaultConfig::Active()
    std::vector<int> delays;  // the plan of every datagram, ms
    int flipped_bits;         // bits of the datagram damaged
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

const SettingCase kSettings[] = {
    {"None", {}, false, {0}, 0},
    {"SeedAlone", {.seed = 9}, false, {0}, 0},
    {"HoldBackAloneDoesNothing", {.reorderMs = 40}, false, {0}, 0},
    {"Loss", {.loss = 1}, true, {}, 0},
    {"Duplicate", {.duplicate = 1}, true, {0, 0}, 0},
    {"Delay", {.delayMs = 30}, true, {30}, 0},
    {"DelayedDuplicates", {.duplicate = 1, .delayMs = 12}, true, {12, 12}, 0},
    {"ReorderHoldsBackBeyondTheDelay",
     {.reorder = 1, .delayMs = 5, .reorderMs = 25},
     true,
     {30},
     0},
    {"ReorderDefaultHoldBack", {.reorder = 1}, true, {20}, 0},
    {"Corrupt", {.corrupt = 1}, true, {0}, 1},
};

class FaultSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(FaultSettingTest, ReachesTheModelInMilliseconds) {
    const SettingCase& c = GetParam();
    EXPECT_EQ(c.config.Active(), c.active);
    FaultInjector faults(c.config);
    const std::vector<uint8_t> clean(24, 0x3C);
    for (int k = 0; k < 20; ++k) {
        std::vector<uint8_t> d = clean;
        EXPECT_EQ(faults.Plan(d), c.delays);
        int flipped = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            flipped += std::popcount(static_cast<uint8_t>(d[i] ^ clean[i]));
        }
        EXPECT_EQ(flipped, c.flipped_bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, FaultSettingTest, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// Jitter, drawn by the model finer than a millisecond, comes back cut to whole milliseconds
// from the delay to the delay plus the jitter; each whole millisecond below the top is drawn.
TEST(FaultInjectorTest, JitterComesBackCutToWholeMillisecondsWithinItsRange) {
    FaultInjector faults({.delayMs = 10, .jitterMs = 4, .seed = 2});
    std::vector<int> seen(5, 0);
    for (int k = 0; k < 500; ++k) {
        const std::vector<int> plan = faults.Plan();
        ASSERT_EQ(plan.size(), 1u);
        ASSERT_GE(plan[0], 10);
        ASSERT_LE(plan[0], 14);
        ++seen[static_cast<size_t>(plan[0] - 10)];
    }
    for (size_t ms = 0; ms < 4; ++ms) EXPECT_GT(seen[ms], 0) << "10 + " << ms << " ms";
}

// With the seed passed on, the injector plans, damages and counts as the shared model does.
TEST(FaultInjectorTest, PlansDamagesAndCountsAsTheSharedModelWithItsSeed) {
    const FaultConfig config{.loss = 0.2,
                             .duplicate = 0.05,
                             .reorder = 0.1,
                             .delayMs = 3,
                             .jitterMs = 4,
                             .corrupt = 0.1,
                             .seed = 11};
    FaultInjector faults(config);
    net::FaultModel model(config.Settings(), config.seed);
    for (int k = 0; k < 2000; ++k) {
        std::vector<uint8_t> a(16, static_cast<uint8_t>(k)), b = a;
        std::vector<int> expected;
        for (const auto delay : model.Plan(b)) {
            expected.push_back(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
        }
        EXPECT_EQ(faults.Plan(a), expected);
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(faults.Planned(), model.Planned());
    EXPECT_EQ(faults.Lost(), model.Lost());
    EXPECT_EQ(faults.Duplicated(), model.Duplicated());
    EXPECT_EQ(faults.Reordered(), model.Reordered());
    EXPECT_EQ(faults.Damaged(), model.Damaged());
}

// A UDP transport with faults, sending as a client to a plain socket on 127.0.0.1.
class FaultyTransportTest : public ::testing::Test {
  protected:
    void Open(FaultConfig faults) {
        test::App();
        ASSERT_TRUE(peer_.bind(QHostAddress::LocalHost, 0));
        transport_ = std::make_unique<UdpDatagramTransport>(faults);
        ASSERT_EQ(transport_->Open(DatagramTransport::Role::Client, "127.0.0.1", peer_.localPort()),
                  std::nullopt);
    }

    // Waits for `count` datagrams at the peer; returns them.
    std::vector<QByteArray> Arrived(size_t count) {
        std::vector<QByteArray> got;
        EXPECT_TRUE(test::RunUntil([&] {
            while (peer_.hasPendingDatagrams()) got.push_back(peer_.receiveDatagram().data());
            return got.size() >= count;
        }));
        return got;
    }

    QUdpSocket peer_;
    std::unique_ptr<UdpDatagramTransport> transport_;
};

const std::vector<uint8_t> kDatagram = {1, 2, 3, 4, 5, 6, 7, 8};

QByteArray Bytes(const std::vector<uint8_t>& d) {
    return QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
}

TEST_F(FaultyTransportTest, LostDatagramsAreNeverWritten) {
    Open({.loss = 1});
    for (int k = 0; k < 10; ++k) transport_->Send(kDatagram);
    EXPECT_EQ(transport_->Faults().Lost(), 10u);
    EXPECT_EQ(transport_->Stats().written, 0u);
    EXPECT_EQ(transport_->Stats().unsent, 0u);
}

TEST_F(FaultyTransportTest, DuplicatedDatagramArrivesTwiceWhole) {
    Open({.duplicate = 1});
    transport_->Send(kDatagram);
    EXPECT_EQ(transport_->Stats().written, 2u);
    EXPECT_EQ(Arrived(2), (std::vector<QByteArray>{Bytes(kDatagram), Bytes(kDatagram)}));
}

TEST_F(FaultyTransportTest, DamageReachesTheWireNotTheCallersBytes) {
    Open({.corrupt = 1});
    const std::vector<uint8_t> mine = kDatagram;
    transport_->Send(mine);
    EXPECT_EQ(mine, kDatagram);
    const std::vector<QByteArray> got = Arrived(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), static_cast<qsizetype>(kDatagram.size()));
    int flipped = 0;
    for (size_t i = 0; i < kDatagram.size(); ++i) {
        flipped +=
            std::popcount(static_cast<uint8_t>(got[0][static_cast<qsizetype>(i)] ^ kDatagram[i]));
    }
    EXPECT_EQ(flipped, 1);
}

// A delayed copy is held by the transport, not written at once, and goes out in the order sent
// once its delay has passed on the event loop.
TEST_F(FaultyTransportTest, DelayedDatagramsAreHeldThenWrittenInOrder) {
    constexpr int kDelayMs = 30;
    Open({.delayMs = kDelayMs});
    QElapsedTimer clock;
    clock.start();
    const std::vector<uint8_t> first = {1}, second = {2};
    transport_->Send(first);
    transport_->Send(second);
    EXPECT_EQ(transport_->Stats().written, 0u);
    EXPECT_EQ(Arrived(2), (std::vector<QByteArray>{Bytes(first), Bytes(second)}));
    EXPECT_GE(clock.elapsed(), kDelayMs - 1);  // the transport's clock counts whole ms
    EXPECT_EQ(transport_->Stats().written, 2u);
}

}  // namespace
}  // namespace talver
