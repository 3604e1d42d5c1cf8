// The shared seeded fault model: the same seed gives the same pattern, rates follow the
// probabilities, delays stay within delay plus jitter plus the hold-back, damage flips one bit.
#include <gtest/gtest.h>

#include <bit>

#include "net/util/FaultModel.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;
using Us = FaultSettings::Duration;

// Plans `count` datagrams of 20 bytes; returns the delays of each and the bytes it left.
std::vector<std::pair<std::vector<Us>, std::vector<uint8_t>>> Plans(FaultSettings settings,
                                                                    uint64_t seed, int count) {
    FaultModel model(settings, seed);
    std::vector<std::pair<std::vector<Us>, std::vector<uint8_t>>> plans;
    for (int k = 0; k < count; ++k) {
        std::vector<uint8_t> d(20, static_cast<uint8_t>(k));
        // Plan takes the bytes by reference and may flip a bit in them, so d is moved into the
        // result only after this call.
        auto delays = model.Plan(d);
        plans.emplace_back(std::move(delays), std::move(d));
    }
    return plans;
}

// Turns on the random faults and sets no outage. The longest delay a copy can get is 30 + 10 + 25
// = 65 ms.
FaultSettings Everything() {
    FaultSettings s;
    s.loss = 0.2;
    s.duplicate = 0.05;
    s.reorder = 0.1;
    s.corrupt = 0.1;
    s.delay = 30ms;
    s.jitter = 10ms;
    s.reorder_delay = 25ms;
    return s;
}

TEST(FaultModel, NoFaultsSendsEveryDatagramOnceAtOnceUntouched) {
    for (const auto& [delays, bytes] : Plans({}, 1, 200)) {
        EXPECT_EQ(delays, std::vector<Us>{Us(0)});
        // All 20 bytes start equal, so one flipped bit anywhere would make a byte differ from the
        // others.
        EXPECT_EQ(bytes, std::vector<uint8_t>(20, bytes[0]));
    }
    EXPECT_FALSE(FaultSettings{}.Active());
    EXPECT_TRUE(Everything().Active());
}

TEST(FaultModel, SameSeedSamePatternOtherSeedAnother) {
    // Each pair holds the delays and the bytes, so the comparison covers the damage as well as the
    // timing.
    EXPECT_EQ(Plans(Everything(), 7, 500), Plans(Everything(), 7, 500));
    EXPECT_NE(Plans(Everything(), 7, 500), Plans(Everything(), 8, 500));
}

TEST(FaultModel, RatesFollowTheProbabilitiesAndDelaysStayInRange) {
    FaultModel model(Everything(), 3);
    // With 20000 draws the loss rate has a standard deviation of about 0.003, far inside the 0.02
    // allowed, and the fixed seed makes the result repeatable.
    const int n = 20000;
    uint64_t copies = 0, flippedBits = 0;
    for (int k = 0; k < n; ++k) {
        const std::vector<uint8_t> clean(20, 0xA5);
        std::vector<uint8_t> d = clean;
        for (const Us delay : model.Plan(d)) {
            ++copies;
            EXPECT_GE(delay, 30ms);
            EXPECT_LE(delay, 30ms + 10ms + 25ms);
        }
        for (size_t i = 0; i < d.size(); ++i) {
            flippedBits +=
                static_cast<uint64_t>(std::popcount(static_cast<uint8_t>(d[i] ^ clean[i])));
        }
    }
    EXPECT_EQ(model.Planned(), static_cast<uint64_t>(n));
    EXPECT_NEAR(static_cast<double>(model.Lost()) / n, 0.2, 0.02);
    // A lost datagram has no copy to duplicate, so the base here is the survivors, and for
    // reordering below it is the copies.
    EXPECT_NEAR(static_cast<double>(model.Duplicated()) / (n - model.Lost()), 0.05, 0.01);
    EXPECT_NEAR(static_cast<double>(model.Reordered()) / copies, 0.1, 0.015);
    // Damage is drawn for lost datagrams too: were it limited to survivors, the rate would be near
    // 0.8 * 0.1 = 0.08, below the 0.085 this accepts.
    EXPECT_NEAR(static_cast<double>(model.Damaged()) / n, 0.1, 0.015);
    EXPECT_EQ(flippedBits, model.Damaged());  // one bit each
    EXPECT_EQ(copies, n - model.Lost() + model.Duplicated());
}

TEST(FaultModel, CertainLossDropsEverythingAndReconfigureTakesEffect) {
    FaultSettings dead;
    dead.loss = 1.0;
    FaultModel model(dead, 5);
    std::vector<uint8_t> d(4);
    for (int k = 0; k < 50; ++k) EXPECT_TRUE(model.Plan(d).empty());
    model.Reconfigure({});
    EXPECT_EQ(model.Plan(d).size(), 1u);
}

TEST(FaultModel, AnOutageLosesEveryDatagramInItsWindowAndDrawsNothing) {
    FaultSettings s = Everything();
    s.outage_at = 10s;
    s.outage_for = 5s;
    FaultModel cut(s, 5);
    // Runs with the same seed but is asked only for rows outside the window. A random draw made by
    // cut during the outage would put the two out of step at 15 s.
    FaultModel plain(Everything(), 5);
    struct Row {
        Us at;
        bool lost;
    };
    for (const Row row : {Row{9999ms, false}, Row{10s, true}, Row{12s, true}, Row{14999ms, true},
                          Row{15s, false}, Row{40s, false}}) {
        std::vector<uint8_t> a(20, 1), b(20, 1);
        const auto delays = cut.Plan(a, row.at);
        if (row.lost) {
            EXPECT_TRUE(delays.empty()) << row.at.count();
            EXPECT_EQ(a, std::vector<uint8_t>(20, 1));
        } else {
            // Outside the window the pattern is the one without an outage.
            EXPECT_EQ(delays, plain.Plan(b)) << row.at.count();
            EXPECT_EQ(a, b);
        }
    }
    EXPECT_EQ(cut.Cut(), 3u);
    // A start without a length is no outage; with a length, the start itself belongs to the
    // window.
    FaultSettings window;
    window.outage_at = 1s;
    EXPECT_FALSE(window.InOutage(1s));
    window.outage_for = 1s;
    EXPECT_TRUE(window.Active());
    EXPECT_TRUE(window.InOutage(1s));
}

}  // namespace
}  // namespace talver::net
