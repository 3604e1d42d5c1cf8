#include <gtest/gtest.h>

#include "net/channel/RateLimiter.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;

// Returns how many of `count` events, `step` apart from `start`, the limiter allows.
int Allowed(RateLimiter& limiter, TimePoint start, int count, Duration step) {
    int allowed = 0;
    for (int k = 0; k < count; ++k) allowed += limiter.Allow(start + step * k) ? 1 : 0;
    return allowed;
}

TEST(RateLimiter, BurstThenOnePerInterval) {
    RateLimiter limiter(5, 100ms);
    const TimePoint t0{10s};
    EXPECT_EQ(Allowed(limiter, t0, 1000, 0ms), 5);  // a flood at one instant: the burst only
    EXPECT_EQ(limiter.TakeDenied(), 995u);
    EXPECT_EQ(limiter.TakeDenied(), 0u);
    // Ten seconds of a flood every millisecond: one per 100 ms.
    EXPECT_EQ(Allowed(limiter, t0 + 1ms, 10000, 1ms), 100);
    EXPECT_EQ(limiter.Denied(), 995u + 9900u);
}

TEST(RateLimiter, RefillsToTheBurstAfterAQuietSpell) {
    RateLimiter limiter(3, 1s);
    const TimePoint t0{};
    EXPECT_EQ(Allowed(limiter, t0, 10, 0ms), 3);
    EXPECT_EQ(Allowed(limiter, t0 + 1h, 10, 0ms), 3);  // not an hour's worth of tokens
    EXPECT_FALSE(limiter.Allow(t0 + 1h + 999ms));
    EXPECT_TRUE(limiter.Allow(t0 + 1h + 1s));
}

TEST(RateLimiter, ZeroBurstAllowsNothingZeroIntervalEverything) {
    RateLimiter none(0, 1s), all(1, 0ms);
    EXPECT_EQ(Allowed(none, TimePoint{}, 100, 1h), 0);
    EXPECT_EQ(Allowed(all, TimePoint{}, 100, 0ms), 100);
}

}  // namespace
}  // namespace talver::net
