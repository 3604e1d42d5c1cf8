// Token buckets by key on a fake clock.

#include <gtest/gtest.h>

#include "services/api/KeyedRateLimiter.h"

namespace talver::services {
namespace {

using std::chrono::milliseconds;

int AllowedOf(KeyedRateLimiter& limiter, const std::string& key, int tries) {
    int allowed = 0;
    for (int i = 0; i < tries; ++i) {
        allowed += limiter.Allow(key) ? 1 : 0;
    }
    return allowed;
}

TEST(KeyedRateLimiterTest, AllowsOneSecondsWorthThenRefills) {
    net::TimePoint now{};
    KeyedRateLimiter limiter(10, 100, [&] { return now; });
    EXPECT_EQ(AllowedOf(limiter, "a", 20), 10);
    EXPECT_TRUE(limiter.Allow("b"));  // keys are apart
    now += milliseconds(100);
    EXPECT_EQ(AllowedOf(limiter, "a", 5), 1);
    now += milliseconds(10000);
    EXPECT_EQ(AllowedOf(limiter, "a", 20), 10);  // a long pause refills one second's worth
}

TEST(KeyedRateLimiterTest, ForgetsQuietKeysWhenFull) {
    net::TimePoint now{};
    KeyedRateLimiter limiter(5, 3, [&] { return now; });
    EXPECT_TRUE(limiter.Allow("a"));
    EXPECT_TRUE(limiter.Allow("b"));
    EXPECT_TRUE(limiter.Allow("c"));
    EXPECT_FALSE(limiter.Allow("d"));  // all three are recent: a flood of new keys waits
    now += milliseconds(1000);
    EXPECT_TRUE(limiter.Allow("d"));
    EXPECT_EQ(AllowedOf(limiter, "a", 10), 5);  // "a" was forgotten: a full bucket again
}

}  // namespace
}  // namespace talver::services
