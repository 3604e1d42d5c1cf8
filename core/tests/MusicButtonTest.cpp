/*
 * Drives a MusicButton with hand-fed frames and checks that its cross, its three waves and the
 * AudioManager agree. OnEnable makes the button active, presses switch the music, and ticks of the
 * shared FrameLoop move the waves on while music plays. The tests count frames rather than real
 * time, so their results do not depend on the speed of the machine.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/screens/MusicButton.h"

namespace talver {
namespace {

constexpr float kFrame = 1 / 60.f;

class MusicButtonTest : public ::testing::Test {
  protected:
    MusicButtonTest() { audio.StartRotation(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) frames.Tick(kFrame);
    }
    // Waves shown: small, middle, large.
    std::vector<bool> Waves() const {
        return {button.waveS.shown, button.waveM.shown, button.waveL.shown};
    }

    FrameLoop frames;
    AudioManager audio;
    // Built from references to the loop and the audio, so both must be declared before it and
    // outlive it.
    MusicButton button{frames, audio};
};

TEST_F(MusicButtonTest, WavesCycleInStepsOfAFifthOfASecond) {
    button.OnEnable();
    EXPECT_FALSE(button.cross.shown);
    // Frame counts at 60 frames a second, from becoming active.
    struct Case {
        int frame;
        std::vector<bool> waves;
    };
    // A step is 12 frames (0.2 s * 60) and a cycle five steps: small at 12, middle at 24, large at
    // 36, no change at 48, empty at 60. Frames 11 and 59 pin the edges.
    const std::vector<Case> cases = {
        {0, {false, false, false}},   {11, {false, false, false}}, {12, {true, false, false}},
        {24, {true, true, false}},    {36, {true, true, true}},    {48, {true, true, true}},
        {59, {true, true, true}},     {60, {false, false, false}}, {72, {true, false, false}},
        {120, {false, false, false}},
    };
    int at = 0;
    for (const auto& c : cases) {
        // Case frames count from the start, so only the difference is run.
        Frames(c.frame - at);
        at = c.frame;
        EXPECT_EQ(Waves(), c.waves) << "frame " << c.frame;
    }
}

TEST_F(MusicButtonTest, ClickOffPausesMusicShowsCrossAndStopsTheWaves) {
    button.OnEnable();
    // Frame 40 is past 36, so all three waves are up when the press has to clear them.
    Frames(40);
    EXPECT_TRUE(button.button.Press());
    EXPECT_FALSE(audio.SoundActive());
    EXPECT_FALSE(audio.musicSource.playing);
    EXPECT_TRUE(button.cross.shown);
    EXPECT_EQ(Waves(), (std::vector<bool>{false, false, false}));
    Frames(120);
    EXPECT_EQ(Waves(), (std::vector<bool>{false, false, false}));
}

TEST_F(MusicButtonTest, ClickOnResumesMusicAndRestartsTheWavesFromEmpty) {
    button.OnEnable();
    button.button.Press();
    Frames(30);
    button.button.Press();
    EXPECT_TRUE(audio.SoundActive());
    EXPECT_TRUE(audio.musicSource.playing);
    EXPECT_FALSE(button.cross.shown);
    EXPECT_EQ(Waves(), (std::vector<bool>{false, false, false}));
    // The twelve frames count from the second press, not from OnEnable.
    Frames(12);
    EXPECT_EQ(Waves(), (std::vector<bool>{true, false, false}));
}

TEST_F(MusicButtonTest, InactiveSwitchIgnoresPressesAndStopsAnimating) {
    button.OnEnable();
    Frames(12);
    button.OnDisable();
    EXPECT_FALSE(button.button.Press());
    EXPECT_TRUE(audio.SoundActive());
    const auto waves = Waves();
    Frames(60);
    EXPECT_EQ(Waves(), waves);
}

TEST_F(MusicButtonTest, BecomingActiveShowsTheStateOfTheMusic) {
    audio.SoundActive(false);
    button.OnEnable();
    EXPECT_TRUE(button.cross.shown);
    Frames(30);
    EXPECT_EQ(Waves(), (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace talver
