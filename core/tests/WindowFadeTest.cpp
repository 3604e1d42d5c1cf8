/*
 * Drives the fading window frame by frame and checks its opacity, its visibility and the moment
 * its close action runs. A fade step changes opacity by 0.2; the first is made inside Open or
 * Close, the later ones by Tick. A slow close runs its action in the frame after it began, while a
 * quick close hides the window and runs the action within the call. Opening, closing or hiding in
 * the middle of a fade replaces the steps in progress.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screens/WindowFade.h"

namespace talver {
namespace {

// The float literal matters: 1 / 60 in integers would be 0.
constexpr float kFrame = 1 / 60.f;

// A window that records when it becomes shown and hidden.
class TestWindow : public WindowFade {
  public:
    using WindowFade::WindowFade;
    // Counters rather than flags, so a hook that runs twice for one opening or closing is noticed.
    int enabled = 0, disabled = 0;

  protected:
    void OnEnable() override { ++enabled; }
    void OnDisable() override { ++disabled; }
};

class WindowFadeTest : public ::testing::Test {
  protected:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) frames.Tick(kFrame);
    }
    FrameLoop frames;
    TestWindow win{frames};
};

TEST_F(WindowFadeTest, StartsHiddenAndOpaque) {
    EXPECT_FALSE(win.window.shown);
    EXPECT_EQ(win.opacity, 1.f);
}

TEST_F(WindowFadeTest, FadeInReachesExactlyOneAtTheFifthStep) {
    win.Open(false);
    EXPECT_TRUE(win.window.shown);
    EXPECT_EQ(win.enabled, 1);
    // The values after ticks 1 to 6. The fifth step falls on the fourth tick because Open made the
    // first one, and the extra ticks show that opacity stays at 1.
    const std::vector<float> expected = {0.4f, 0.6f, 0.8f, 1.f, 1.f, 1.f};
    EXPECT_FLOAT_EQ(win.opacity, 0.2f);  // first step in the opening frame
    for (float want : expected) {
        frames.Tick(kFrame);
        EXPECT_FLOAT_EQ(win.opacity, want);
    }
    EXPECT_EQ(win.opacity, 1.f);
}

TEST_F(WindowFadeTest, QuickOpenLeavesOpacity) {
    // A value no fade step would produce from 0 or 1, so any step taken by a quick open would
    // show.
    win.opacity = 0.5f;
    win.Open(true);
    EXPECT_TRUE(win.window.shown);
    Frames(3);
    EXPECT_EQ(win.opacity, 0.5f);
}

TEST_F(WindowFadeTest, FadeOutHidesAtTheSeventhStepAndResetsOpacity) {
    win.Open(true);
    win.Close();
    EXPECT_FLOAT_EQ(win.opacity, 0.8f);  // step 1, in the closing frame
    Frames(4);                           // steps 2 to 5
    EXPECT_TRUE(win.window.shown);
    EXPECT_GT(win.opacity, 0.f);  // five subtractions in single precision leave a little
    frames.Tick(kFrame);          // step 6
    EXPECT_TRUE(win.window.shown);
    EXPECT_LE(win.opacity, 0.f);
    // The step that finds opacity at or below 0 hides the window instead of subtracting again,
    // which is why hiding takes one step more than reaching zero.
    frames.Tick(kFrame);  // step 7
    EXPECT_FALSE(win.window.shown);
    EXPECT_EQ(win.opacity, 1.f);
    EXPECT_EQ(win.disabled, 1);
}

TEST_F(WindowFadeTest, CloseRunsTheActionOneFrameAfterTheFadeOutBegan) {
    win.Open(true);
    int runs = 0;
    win.Close([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    frames.Tick(kFrame);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(win.window.shown);  // still fading out
    // Enough frames to finish the fade-out, so a second run of the action would be counted.
    Frames(10);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(win.window.shown);
}

TEST_F(WindowFadeTest, ClosingRightAfterOpeningStillRunsTheAction) {
    win.Open(false);  // opacity 0.2
    int runs = 0;
    win.Close([&] { ++runs; });  // 0.2 - 0.2 = 0: the fade-out ends in the next frame
    frames.Tick(kFrame);
    EXPECT_FALSE(win.window.shown);
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowFadeTest, QuickCloseHidesAtOnceAndPassesArguments) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> close;
        std::vector<std::string> expected;
    };
    // The last argument of each call is the quick flag. In the case with four arguments the first
    // true is therefore d and the second asks for the quick close.
    const std::vector<Case> cases = {
        {"one",
         [&](auto& got) {
             win.Close<std::string>([&](std::string a) { got = {a}; }, "text", true);
         },
         {"text"}},
        {"two",
         [&](auto& got) {
             win.Close<std::string, int>(
                 [&](std::string a, int b) {
                     got = {a, std::to_string(b)};
                 },
                 "a", 2, true);
         },
         {"a", "2"}},
        {"four",
         [&](auto& got) {
             win.Close<int, int, std::string, bool>(
                 [&](int a, int b, std::string c, bool d) {
                     got = {std::to_string(a), std::to_string(b), c, d ? "yes" : "no"};
                 },
                 1, 2, "c", true, true);
         },
         {"1", "2", "c", "yes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win.Open(false);
        // Leaves the fade-in halfway at 0.6, so both a fade-out step and a fade-in that goes on
        // after hiding would change the opacity.
        Frames(2);
        const float before = win.opacity;
        std::vector<std::string> got;
        c.close(got);
        EXPECT_FALSE(win.window.shown);
        EXPECT_EQ(win.opacity, before);  // untouched by a quick close
        EXPECT_EQ(got, c.expected);
        Frames(5);
        EXPECT_EQ(win.opacity, before);  // the fade-in stopped with the hiding
    }
}

TEST_F(WindowFadeTest, SlowCloseWithArgumentsRunsTheActionAFrameLater) {
    win.Open(true);
    std::string got;
    win.Close<std::string, int>([&](std::string a, int b) { got = a + std::to_string(b); }, "x", 7,
                                false);
    EXPECT_EQ(got, "");
    frames.Tick(kFrame);
    EXPECT_EQ(got, "x7");
}

TEST_F(WindowFadeTest, EmptyActionIsSkipped) {
    win.Open(true);
    // Calling an empty std::function throws std::bad_function_call, so both the quick and the slow
    // path have to test the action first.
    win.Close<int>(std::function<void(int)>{}, 1, true);
    EXPECT_FALSE(win.window.shown);
    win.Open(true);
    win.Close(std::function<void()>{});
    Frames(7);
    EXPECT_FALSE(win.window.shown);
}

TEST_F(WindowFadeTest, HidingByOtherMeansStopsTheSteps) {
    win.Open(true);
    int runs = 0;
    win.Close([&] { ++runs; });
    // Close has made one step, from 1 to 0.8, and its action is still due. Hiding drops both the
    // remaining steps and the action.
    win.Hide();
    Frames(10);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(win.window.shown);
    EXPECT_FLOAT_EQ(win.opacity, 0.8f);
}

TEST_F(WindowFadeTest, OpeningDuringAFadeOutKeepsTheWindowShown) {
    win.Open(true);
    int runs = 0;
    win.Close([&] { ++runs; });
    frames.Tick(kFrame);
    // The action has already run in the tick before, so reopening cancels only the rest of the
    // fade-out and runs stays at 1.
    win.Open(false);
    EXPECT_FALSE(win.IsFadingOut());
    Frames(20);
    EXPECT_TRUE(win.window.shown);
    EXPECT_EQ(win.opacity, 1.f);
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowFadeTest, ActionMayOpenTheWindowAgain) {
    win.Open(true);
    // The action runs while the fade-out is still in progress; if those steps went on after the
    // reopening, they would hide the window again.
    win.Close([&] { win.Open(false); });
    Frames(20);
    EXPECT_TRUE(win.window.shown);
    EXPECT_EQ(win.opacity, 1.f);
}

TEST_F(WindowFadeTest, ClosingDuringAFadeInFadesOutFromThere) {
    win.Open(false);
    frames.Tick(kFrame);  // 0.4
    win.Close();
    EXPECT_FLOAT_EQ(win.opacity, 0.2f);
    // Two frames are enough from 0.2: one reaches 0 and the next hides. The third shows that
    // nothing follows.
    Frames(3);
    EXPECT_FALSE(win.window.shown);
    EXPECT_EQ(win.opacity, 1.f);
}

TEST_F(WindowFadeTest, StepsStartedInsideAFrameWaitForTheNextOne) {
    frames.After(this, 0, [&] { win.Open(false); });
    frames.Tick(kFrame);
    // Open made its first step inside this tick. Had the loop also run the step it scheduled,
    // opacity would already be 0.4.
    EXPECT_FLOAT_EQ(win.opacity, 0.2f);
    frames.Tick(kFrame);
    EXPECT_FLOAT_EQ(win.opacity, 0.4f);
}

}  // namespace
}  // namespace talver
