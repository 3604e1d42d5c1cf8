/*
 * Drives a frame loop by hand with Tick, which takes seconds while timers are set in milliseconds,
 * so no test waits for real time. The cases fix the order in which due work runs, how periods are
 * counted, how cancelling works by owner or by id, including from inside a callback, and what the
 * loop reports as its next due time. Each test has its own loop, and nothing runs until Tick is
 * called.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "core/platform/FrameLoop.h"

namespace talver {
namespace {

constexpr float FRAME = 1.0f / 60.0f;

TEST(FrameLoopTest, TimersRunInDueOrderWithTiesInStartOrder) {
    FrameLoop loop;
    std::string order;
    loop.After(nullptr, 30, [&] { order += "c"; });
    loop.After(nullptr, 10, [&] { order += "a"; });
    loop.After(nullptr, 10, [&] { order += "b"; });
    // At 5 ms nothing is due. The next tick jumps to 55 ms, past all three timers at once, so the
    // order must come from the due times and not from the order of starting.
    loop.Tick(0.005f);
    EXPECT_EQ(order, "");
    loop.Tick(0.050f);
    EXPECT_EQ(order, "abc");
}

TEST(FrameLoopTest, EveryRunsOncePerPeriodAndAtOnceWhenAsked) {
    FrameLoop loop;
    int late = 0, now = 0;
    loop.Every(nullptr, 1000, [&] { ++late; });
    loop.Every(
        nullptr, 1000, [&] { ++now; }, true);
    loop.Tick(FRAME);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(now, 1);
    // 180 frames of 1/60 s after the first make about 3017 ms, which leaves a frame to spare for
    // rounding. The late timer runs at 1000, 2000 and 3000; the other has one run more, from the
    // start.
    for (int i = 0; i < 180; ++i) loop.Tick(FRAME);  // three seconds more
    EXPECT_EQ(late, 3);
    EXPECT_EQ(now, 4);
}

TEST(FrameLoopTest, CancelAllStopsOnlyThatOwnersWork) {
    FrameLoop loop;
    int mine = 0, other = 0;
    // Only the addresses matter: an owner is known by its pointer, so two variables of equal value
    // are still two owners.
    const int a = 0, b = 0;
    loop.Every(&a, 10, [&] { ++mine; });
    loop.OnFrame(&a, [&](float) { ++mine; });
    loop.Every(&b, 10, [&] { ++other; });
    loop.CancelAll(&a);
    loop.Tick(0.1f);
    EXPECT_EQ(mine, 0);
    EXPECT_GT(other, 0);
}

TEST(FrameLoopTest, NextFrameStartedDuringAFrameWaitsForTheNextOne) {
    FrameLoop loop;
    int runs = 0;
    // The zero delay makes the outer callback run inside the first tick, so the inner one is
    // started while that frame is being worked off.
    loop.After(nullptr, 0, [&] { loop.NextFrame(nullptr, [&] { ++runs; }); });
    loop.Tick(FRAME);
    EXPECT_EQ(runs, 0);
    loop.Tick(FRAME);
    EXPECT_EQ(runs, 1);
}

TEST(FrameLoopTest, FrameCallbackKeepsItsStateAndMayCancelItself) {
    FrameLoop loop;
    std::vector<int> seen;
    const int owner = 0;
    // The counter lives in the callback itself. If the loop called a fresh copy on each frame, it
    // would see 1 every time and never reach the cancel at 3.
    loop.OnFrame(&owner, [&, count = 0](float) mutable {
        seen.push_back(++count);
        if (count == 3) loop.CancelAll(&owner);
    });
    for (int i = 0; i < 5; ++i) loop.Tick(FRAME);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(FrameLoopTest, CallbackCancelledByAnEarlierOneDoesNotRun) {
    FrameLoop loop;
    int second = 0;
    // Declared ahead of both callbacks because the first captures it by reference; it gets the
    // real id before the tick.
    FrameLoop::TimerId victim = 0;
    loop.OnFrame(nullptr, [&](float) { loop.Cancel(victim); });
    victim = loop.OnFrame(nullptr, [&](float) { ++second; });
    loop.Tick(FRAME);
    EXPECT_EQ(second, 0);
}

TEST(FrameLoopTest, NextDueIsTheEarliestTimer) {
    struct Case {
        const char* what;
        std::function<void(FrameLoop&)> start;
        double due;  // after one 100 ms frame
    };
    const double none = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"nothing", [](FrameLoop&) {}, none},
        {"a frame callback only", [](FrameLoop& l) { l.OnFrame(nullptr, [](float) {}); }, none},
        {"a one-shot", [](FrameLoop& l) { l.After(nullptr, 500, [] {}); }, 500},
        {"the earlier of two",
         [](FrameLoop& l) {
             l.After(nullptr, 900, [] {});
             l.Every(nullptr, 300, [] {});
         },
         300},
        {"a periodic one after its first run",
         [](FrameLoop& l) {
             // Runs at 0, 40 and 80 within the 100 ms frame, which leaves 120 as the next due
             // time.
             l.Every(
                 nullptr, 40, [] {}, true);
         },
         120},
        {"one for the next frame, started in this one",
         [](FrameLoop& l) { l.After(nullptr, 0, [&l] { l.NextFrame(nullptr, [] {}); }); }, 100},
    };
    for (const Case& c : cases) {
        FrameLoop loop;
        c.start(loop);
        // Due times are counted from the loop's start, not from now: the 500 ms one-shot still
        // reports 500 after this frame, not 400.
        loop.Tick(0.1f);
        // Infinity needs the exact comparison: infinity minus infinity is not a number, so
        // EXPECT_NEAR would fail.
        if (c.due == none) {
            EXPECT_EQ(loop.NextDueMs(), none) << c.what;
        } else {
            EXPECT_NEAR(loop.NextDueMs(), c.due, 1e-3) << c.what;
        }
    }
}

}  // namespace
}  // namespace talver
