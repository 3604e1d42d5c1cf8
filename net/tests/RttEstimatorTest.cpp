/*
 * Checks round-trip estimates against values worked out by hand, from smoothing and
 * acknowledgement delay to the bounds of the retransmission timeout.
 */
#include <gtest/gtest.h>

#include "net/channel/RttEstimator.h"

namespace talver::net {
namespace {

using namespace std::chrono_literals;

TEST(RttEstimator, FollowsTheStandardSmoothing) {
    RttEstimator rtt(1s, 10ms, 60s);
    EXPECT_EQ(rtt.Rto(), 1s);
    rtt.AddSample(100ms, 0ms);
    EXPECT_EQ(rtt.Smoothed(), 100ms);
    EXPECT_EQ(rtt.Variation(), 50ms);
    EXPECT_EQ(rtt.Rto(), 300ms);
    rtt.AddSample(200ms, 0ms);
    // The variation uses the old mean: 3/4 * 50 + 1/4 * 100 = 62.5 ms. The timeout is then 112.5 +
    // 4 * 62.5 = 362.5 ms.
    EXPECT_EQ(rtt.Variation(), 62500us);
    EXPECT_EQ(rtt.Smoothed(), 112500us);
    EXPECT_EQ(rtt.Rto(), 362500us);
}

TEST(RttEstimator, SubtractsAckDelayOnlyAboveTheMinimum) {
    RttEstimator rtt(1s, 1ms, 60s);
    rtt.AddSample(100ms, 0ms);
    rtt.AddSample(150ms, 60ms);  // 90 ms would be below the 100 ms minimum: kept whole
    EXPECT_EQ(rtt.Latest(), 150ms);
    rtt.AddSample(150ms, 30ms);
    EXPECT_EQ(rtt.Latest(), 120ms);
}

TEST(RttEstimator, ClampsAndBacksOff) {
    RttEstimator rtt(500ms, 200ms, 2s);
    rtt.AddSample(1ms, 0ms);
    EXPECT_EQ(rtt.Rto(), 200ms);  // floor
    EXPECT_EQ(rtt.BackedOff(1), 400ms);
    EXPECT_EQ(rtt.BackedOff(3), 1600ms);
    EXPECT_EQ(rtt.BackedOff(4), 2s);  // ceiling
    // Sixty plain doublings would overflow 64 bits, so the ceiling has to hold here too.
    EXPECT_EQ(rtt.BackedOff(60), 2s);
}

}  // namespace
}  // namespace talver::net
