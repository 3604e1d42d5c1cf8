// The frame driver's sleep between steps: at the frame rate while the window draws, else until
// the device's earliest timer and never longer than the poll, so that a still screen draws
// nothing and wakes only for its timers.
#include <gtest/gtest.h>

#include <limits>

#include "app/window/FrameDriver.h"

namespace talver {
namespace {

TEST(FrameDriverTest, ASteadyScreenSleepsUntilItsNextTimer) {
    constexpr double none = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double sinceFrameMs, untilDueMs, delayMs;
    };
    const Case cases[] = {
        {"drawing, no timer", 5, none, FrameDriver::kFrameMs},
        {"drawing, a timer within the frame", 5, 3, 3},
        {"drawing, an overdue timer", 5, -7, 0},
        {"still, no timer", 2000, none, FrameDriver::kPollMs},
        {"still, a timer before the poll", 2000, 40, 40},
        {"still, a timer after the poll", 2000, 5000, FrameDriver::kPollMs},
        {"just gone still", FrameDriver::kAwakeMs, none, FrameDriver::kPollMs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameDriver::WakeDelayMs(c.sinceFrameMs, c.untilDueMs), c.delayMs) << c.what;
}

}  // namespace
}  // namespace talver
