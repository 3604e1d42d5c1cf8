// Seeded fault plans: the same seed gives the same pattern, rates follow the probabilities,
// delays stay within delay plus jitter plus the hold-back.
#include <gtest/gtest.h>

#include <bit>

#include "client/net/FaultInjector.h"

namespace talver {
namespace {

// Each call starts a new injector, so the sequence begins again from the seed. An inner vector
// holds the delays in milliseconds of one datagram's copies: empty when lost, {0} when sent once
// at once.
std::vector<std::vector<int>> Plans(FaultConfig config, int count) {
    FaultInjector faults(config);
    std::vector<std::vector<int>> plans;
    for (int k = 0; k < count; ++k) plans.push_back(faults.Plan());
    return plans;
}

TEST(FaultInjectorTest, NoFaultsSendsEveryDatagramOnceAtOnce) {
    for (const auto& plan : Plans({}, 100)) EXPECT_EQ(plan, std::vector<int>{0});
}

TEST(FaultInjectorTest, SameSeedSamePatternOtherSeedAnother) {
    const FaultConfig a{.loss = 0.2, .duplicate = 0.05, .reorder = 0.1, .jitterMs = 5, .seed = 7};
    // The copy differs in the seed alone, so a difference between the patterns can come from
    // nothing else.
    FaultConfig b = a;
    b.seed = 8;
    EXPECT_EQ(Plans(a, 500), Plans(a, 500));
    EXPECT_NE(Plans(a, 500), Plans(b, 500));
}

TEST(FaultInjectorTest, RatesFollowTheProbabilitiesAndDelaysStayInRange) {
    const FaultConfig config{.loss = 0.2,
                             .duplicate = 0.05,
                             .reorder = 0.1,
                             .delayMs = 30,
                             .jitterMs = 10,
                             .reorderMs = 25,
                             .seed = 3};
    FaultInjector faults(config);
    // With 20000 datagrams about 4000 are lost, with a standard deviation near 57, or 0.003 of the
    // total. The tolerance of 0.02 is about seven times that.
    const int n = 20000;
    uint64_t copies = 0;
    for (int k = 0; k < n; ++k) {
        for (int delay : faults.Plan()) {
            ++copies;
            EXPECT_GE(delay, 30);
            EXPECT_LE(delay, 30 + 10 + 25);
        }
    }
    EXPECT_NEAR(static_cast<double>(faults.Lost()) / n, 0.2, 0.02);
    // Each rate has its own base: duplicates are counted against the datagrams not lost,
    // reorderings against the copies sent.
    EXPECT_NEAR(static_cast<double>(faults.Duplicated()) / (n - faults.Lost()), 0.05, 0.01);
    EXPECT_NEAR(static_cast<double>(faults.Reordered()) / copies, 0.1, 0.015);
    // Each datagram not lost yields one copy, and each duplication one more: around 20000 - 4000 +
    // 800 = 16800.
    EXPECT_EQ(copies, n - faults.Lost() + faults.Duplicated());
}

TEST(FaultInjectorTest, DamageFlipsOneBitAtTheConfiguredRate) {
    FaultInjector faults({.corrupt = 0.3, .seed = 4});
    const std::vector<uint8_t> clean(40, 0x5A);
    const int n = 5000;
    for (int k = 0; k < n; ++k) {
        std::vector<uint8_t> d = clean;
        // The counter is read before each plan, so a rise tells whether this very datagram was
        // damaged, and the flipped bits can be matched to it.
        const uint64_t before = faults.Damaged();
        EXPECT_EQ(faults.Plan(d).size(), 1u);  // damaged or not, it goes out once
        int flipped = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            // XOR leaves a 1 where the two bytes differ, and the sum over the datagram counts the
            // changed bits.
            flipped += std::popcount(static_cast<uint8_t>(d[i] ^ clean[i]));
        }
        EXPECT_EQ(flipped, faults.Damaged() > before ? 1 : 0);
    }
    EXPECT_NEAR(static_cast<double>(faults.Damaged()) / n, 0.3, 0.03);
    // With the default configuration the bytes must come through untouched.
    FaultInjector none{FaultConfig{}};
    std::vector<uint8_t> d = clean;
    none.Plan(d);
    EXPECT_EQ(d, clean);
    EXPECT_EQ(none.Damaged(), 0u);
}

// The injector is the shared model in milliseconds: equal seeds, equal patterns and damage.
TEST(FaultInjectorTest, PlansAsTheSharedModelDoes) {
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
        // The two buffers start equal and go to one planner each, so comparing them afterwards
        // checks the damage as well as the delays.
        std::vector<uint8_t> a(16, static_cast<uint8_t>(k)), b = a;
        std::vector<int> expected;
        for (const auto delay : model.Plan(b)) {
            // The cast drops fractions of a millisecond, so the injector has to agree with the
            // model in whole milliseconds.
            expected.push_back(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
        }
        EXPECT_EQ(faults.Plan(a), expected);
        EXPECT_EQ(a, b);
    }
}

// The upper end of the probability: at 1.0 not one datagram may slip through.
TEST(FaultInjectorTest, CertainLossDropsEverything) {
    for (const auto& plan : Plans({.loss = 1.0}, 50)) EXPECT_TRUE(plan.empty());
}

}  // namespace
}  // namespace talver
