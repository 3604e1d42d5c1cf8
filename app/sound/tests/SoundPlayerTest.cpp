/*
 * Tests how SoundPlayer turns the game's audio events into back end calls, using a recording back
 * end and simulated frames in place of sound and real time. A test builds the player on the
 * fixture's audio and backend, triggers events or runs frames, and compares the calls taken since
 * the last check. Building the player also copies clip lengths into the music pool, so the back
 * end's lengths must be set first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sound/SoundPlayer.h"
#include "app/sound/tests/RecordingBackend.h"
#include "core/platform/FrameLoop.h"
#include "core/screens/MusicButton.h"

namespace talver {
namespace {

using Calls = std::vector<std::string>;
// A frame of 0.02 s, which is also the tolerance of the timing checks.
constexpr float kFrame = 1 / 50.f;

class SoundPlayerTest : public ::testing::Test {
  protected:
    // A few seconds each keep the frame loops short; with the cut one second early they play for
    // 2, 1 and 3 s.
    SoundPlayerTest() { backend.lengths = {{"music_1", 3}, {"music_2", 2}, {"music_3", 4}}; }
    // Runs frames until the back end is called (at most `limit` seconds); the seconds run.
    float SecondsUntilACall(float limit) {
        float ran = 0;
        // Calls not yet taken end the loop at once with 0, so Take must come first. If no call
        // comes, the result is about the limit.
        while (backend.calls.empty() && ran < limit) {
            audio.Update(kFrame);
            ran += kFrame;
        }
        return ran;
    }
    void Run(float seconds) {
        // Adding a half rounds to the nearest frame, so float error cannot lose one: Run(1) is 50
        // frames. Unlike the helper above, it does not stop at a call.
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5f); ++i) audio.Update(kFrame);
    }

    AudioManager audio;
    RecordingBackend backend;
};

TEST_F(SoundPlayerTest, TheMusicPlaysThePoolInOrderWithTheClipsRealLengths) {
    SoundPlayer player(audio, backend);
    EXPECT_FLOAT_EQ(audio.musicPool[1].length, 2);
    audio.StartRotation();
    EXPECT_EQ(backend.Take(), (Calls{"music play music_1"}));
    // Each piece is cut one second before its end: after 2 s, 1 s, 3 s, 2 s.
    const std::vector<std::pair<float, std::string>> steps = {
        {2, "music_2"}, {1, "music_3"}, {3, "music_1"}, {2, "music_2"}};
    // After music_3 the rotation wraps round to music_1, which shows that the pool repeats.
    for (const auto& [seconds, clip] : steps) {
        SCOPED_TRACE(clip);
        EXPECT_NEAR(SecondsUntilACall(10), seconds, kFrame);
        EXPECT_EQ(backend.Take(), (Calls{"music play " + clip}));
    }
}

TEST_F(SoundPlayerTest, ClipsTheBackEndLacksKeepTheirLengths) {
    // Must come before the player is built, since that is when lengths are copied.
    backend.lengths.erase("music_2");
    const float before = audio.musicPool[1].length;
    SoundPlayer player(audio, backend);
    EXPECT_FLOAT_EQ(audio.musicPool[0].length, 3);
    EXPECT_FLOAT_EQ(audio.musicPool[1].length, before);
}

TEST_F(SoundPlayerTest, GameEventsPlayTheirClipsOnTheirSources) {
    SoundPlayer player(audio, backend);
    struct Case {
        SoundEvents event;
        Calls calls;
    };
    // The cases share one player and run in order. StopTotal still expects "one stop" although
    // StopPrinter has just stopped that channel: stops are passed on regardless.
    const std::vector<Case> cases = {
        {SoundEvents::Button, {"one play typer_key"}},
        {SoundEvents::ButtonEnter, {"one play typer_enter"}},
        {SoundEvents::BattleArtReport, {"two play battle_artillery"}},
        {SoundEvents::BattleAviaReport, {"two play battle_air"}},
        {SoundEvents::BattleReport, {"two play battle_ground"}},
        {SoundEvents::MoveA, {"one play move_artillery"}},
        {SoundEvents::MoveC, {"one play move_cavalry"}},
        {SoundEvents::MoveI, {"one play move_infantry"}},
        {SoundEvents::MoveT, {"one play move_tank"}},
        {SoundEvents::TextPrint, {"one play typer_long loop"}},  // typing lasts as the report does
        {SoundEvents::StopPrinter, {"one stop"}},
        {SoundEvents::StopTotal, {"one stop", "two stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.event)));
        audio.PlaySoundEvent(c.event);
        EXPECT_EQ(backend.Take(), c.calls);
    }
}

TEST_F(SoundPlayerTest, ABattleReportTypesOverItsFanfareAndAMoveCutsTheTyping) {
    SoundPlayer player(audio, backend);
    audio.StartRotation();
    // Drops the music start, so that only the report's calls are compared.
    backend.Take();
    audio.PlaySoundEvent(SoundEvents::BattleReport);
    audio.PlaySoundEvent(SoundEvents::TextPrint);
    audio.PlaySoundEvent(SoundEvents::MoveT);
    audio.PlaySoundEvent(SoundEvents::StopTotal);
    // The report and the typing use different channels and so overlap. The move plays on the
    // typing's channel and replaces the loop with no stop before it.
    EXPECT_EQ(backend.Take(), (Calls{"two play battle_ground", "one play typer_long loop",
                                     "one play move_tank", "one stop", "two stop"}));
}

TEST_F(SoundPlayerTest, TheSwitchPausesAndResumesTheMusicOnly) {
    FrameLoop frames;
    MusicButton button(frames, audio);
    SoundPlayer player(audio, backend);
    audio.StartRotation();
    button.OnEnable();
    // The first piece is 3 s long and cut at 2 s, so one second is left to play; the check after
    // the resume relies on this.
    Run(1);
    backend.Take();

    button.button.Press();
    EXPECT_EQ(backend.Take(), (Calls{"music pause"}));
    EXPECT_TRUE(button.cross.shown);
    Run(10);  // longer than the piece: no rotation while paused
    // Effects still reach the back end while the music is paused.
    audio.PlaySoundEvent(SoundEvents::MoveI);
    EXPECT_EQ(backend.Take(), (Calls{"one play move_infantry"}));

    button.button.Press();
    EXPECT_EQ(backend.Take(), (Calls{"music resume"}));
    EXPECT_FALSE(button.cross.shown);
    EXPECT_NEAR(SecondsUntilACall(10), 1, kFrame);  // the rest of the first piece, to its cut
    EXPECT_EQ(backend.Take(), (Calls{"music play music_2"}));
}

TEST_F(SoundPlayerTest, AFinishedPlayerNoLongerFollowsTheSounds) {
    { SoundPlayer player(audio, backend); }
    // The player is already destroyed here. If it were still subscribed, these calls would reach a
    // dead object.
    audio.StartRotation();
    audio.PlaySoundEvent(SoundEvents::MoveA);
    EXPECT_TRUE(backend.calls.empty());
}

}  // namespace
}  // namespace talver
