/*
 * Steps an AudioManager through simulated frames and checks what its music source and two effect
 * sources hold. Playing time advances through Update, so a test measures a piece by counting
 * calls, without waiting. The fixture's observer records the source changes the manager reports
 * into `changes`, while the tests also read the sources directly. Music tests fill `musicPool`
 * before StartRotation, because the rotation cues its first piece there; effect tests need no
 * rotation, only PlaySoundEvent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screens/AudioManager.h"
#include "core/screens/ScreenError.h"

namespace talver {
namespace {

// Sixty steps make about one second. 1/60 has no exact float value, so frame counts are compared
// with a tolerance of one.
constexpr float kFrame = 1 / 60.f;

class AudioManagerTest : public ::testing::Test {
  protected:
    AudioManagerTest() {
        // Installed in the constructor body, when `audio` and `changes` both exist. Each entry
        // copies the clip and the playing flag, so it keeps what was true at that moment even
        // after the source moves on.
        audio.observer = [this](AudioManager::Channel channel, const SoundSource& source) {
            changes.push_back({channel, source.clip, source.playing});
        };
    }
    // Runs frames until the music clip changes (at most `limit` frames); returns the frames run.
    int FramesUntilNextPiece(int limit) {
        // Copies, not references, since Update changes both. Either one changing ends the run: a
        // pool that repeats a clip would move the pointer but leave the clip's name the same.
        const std::string clip = audio.musicSource.clip;
        const int pointer = audio.MusicPointer();
        for (int i = 1; i <= limit; ++i) {
            audio.Update(kFrame);
            if (audio.MusicPointer() != pointer || audio.musicSource.clip != clip) return i;
        }
        // The limit ran out with no change. -1 lies far outside the tolerance the callers use, so
        // their check fails instead of the loop running forever.
        return -1;
    }

    struct Change {
        AudioManager::Channel channel;
        std::string clip;
        bool playing;
    };
    AudioManager audio;
    std::vector<Change> changes;
};

TEST_F(AudioManagerTest, MusicRotatesThroughThePoolCuttingEachPieceOneSecondEarly) {
    audio.musicPool = {{"a", 3}, {"b", 2.5f}, {"c", 4}};
    audio.StartRotation();
    EXPECT_EQ(audio.musicSource.clip, "a");
    EXPECT_TRUE(audio.musicSource.playing);

    const std::vector<std::string> order = {"b", "c", "a", "b"};
    // Each count belongs to the piece that is ending, while `order` names the one that follows.
    // For "a", (3 - 1) * 60 = 120 frames pass and then "b" starts; "b" lasts (2.5 - 1) * 60 = 90,
    // and "c" lasts 180.
    const std::vector<int> frames = {120, 90, 180, 120};  // (length - 1) s at 60 frames a second
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        const int ran = FramesUntilNextPiece(1000);
        EXPECT_NEAR(ran, frames[i], 1);
        EXPECT_EQ(audio.musicSource.clip, order[i]);
        // The new piece starts from its beginning in the same Update that ended the previous one.
        EXPECT_EQ(audio.musicSource.time, 0.f);
        EXPECT_TRUE(audio.musicSource.playing);
    }
    // The pointer counts on past the pool's size instead of wrapping: after four changes it is 4,
    // and 4 % 3 = 1 gives the clip "b".
    EXPECT_EQ(audio.MusicPointer(), 4);
}

TEST_F(AudioManagerTest, SwitchingOffPausesTheMusicOnly) {
    audio.StartRotation();
    // Half a second of play gives a position other than 0, so resuming can be told apart from
    // starting again.
    for (int i = 0; i < 30; ++i) audio.Update(kFrame);
    audio.SoundActive(false);
    EXPECT_FALSE(audio.SoundActive());
    EXPECT_FALSE(audio.musicSource.playing);
    EXPECT_TRUE(audio.musicSource.paused);

    const float pausedAt = audio.musicSource.time;
    for (int i = 0; i < 100000; ++i) audio.Update(kFrame);  // longer than the piece
    EXPECT_EQ(audio.musicSource.time, pausedAt);
    EXPECT_EQ(audio.MusicPointer(), 0);

    // One event for each effect source: the switch holds back the music, and neither effect source
    // is silenced by it.
    audio.PlaySoundEvent(SoundEvents::MoveT);
    audio.PlaySoundEvent(SoundEvents::BattleReport);
    EXPECT_TRUE(audio.soundSource.playing);
    EXPECT_TRUE(audio.soundSource2.playing);

    audio.SoundActive(true);
    EXPECT_TRUE(audio.musicSource.playing);
    EXPECT_FALSE(audio.musicSource.paused);
    EXPECT_EQ(audio.musicSource.time, pausedAt);  // resumes where it was
}

TEST_F(AudioManagerTest, StartingWithTheMusicOffCuesTheFirstPiecePaused) {
    audio.musicPool = {{"a", 3}, {"b", 2.5f}};
    // Switched off before the rotation starts, so StartRotation has to put the clip on the source
    // without playing it, and report that once with `playing` false.
    audio.SoundActive(false);
    audio.StartRotation();
    EXPECT_EQ(audio.musicSource.clip, "a");
    EXPECT_FALSE(audio.musicSource.playing);
    EXPECT_TRUE(audio.musicSource.paused);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].clip, "a");
    EXPECT_FALSE(changes[0].playing);

    // Ten seconds, well beyond the two that "a" gets, yet a paused piece uses up none of its time.
    for (int i = 0; i < 600; ++i) audio.Update(kFrame);
    EXPECT_EQ(audio.MusicPointer(), 0);
    EXPECT_EQ(audio.musicSource.time, 0.f);

    audio.SoundActive(true);
    EXPECT_TRUE(audio.musicSource.playing);
    // The whole 120 frames are still ahead, because the paused frames did not count.
    EXPECT_NEAR(FramesUntilNextPiece(1000), 120, 1);
    EXPECT_EQ(audio.musicSource.clip, "b");
}

TEST_F(AudioManagerTest, EventsPutTheirClipOnTheirSource) {
    struct Case {
        SoundEvents event;
        AudioManager::Channel channel;
        std::string clip;
    };
    using C = AudioManager::Channel;
    // The expected clips are read from the manager's own fields, so the table fixes which field
    // and channel an event uses, not the clip names.
    const std::vector<Case> cases = {
        {SoundEvents::Button, C::One, audio.soundTyper},
        {SoundEvents::ButtonEnter, C::One, audio.soundTyperEnter},
        {SoundEvents::BattleArtReport, C::Two, audio.soundArt},
        {SoundEvents::BattleAviaReport, C::Two, audio.soundBattleAvia},
        {SoundEvents::BattleReport, C::Two, audio.soundBattle},
        {SoundEvents::MoveA, C::One, audio.soundMoveA},
        {SoundEvents::MoveC, C::One, audio.soundMoveC},
        {SoundEvents::MoveI, C::One, audio.soundMoveI},
        {SoundEvents::MoveT, C::One, audio.soundMoveT},
        {SoundEvents::TextPrint, C::One, audio.soundTyperLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.event)));
        // Emptied for each case, so the size check below proves that one event causes exactly one
        // report.
        changes.clear();
        audio.PlaySoundEvent(c.event);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].channel, c.channel);
        EXPECT_EQ(changes[0].clip, c.clip);
        EXPECT_TRUE(changes[0].playing);
        const SoundSource& source = c.channel == C::One ? audio.soundSource : audio.soundSource2;
        EXPECT_EQ(source.clip, c.clip);
        EXPECT_TRUE(source.playing);
    }
}

TEST_F(AudioManagerTest, TypingAndFanfareSoundTogetherAndAMoveReplacesTheTyping) {
    audio.PlaySoundEvent(SoundEvents::TextPrint);
    audio.PlaySoundEvent(SoundEvents::BattleReport);
    EXPECT_EQ(audio.soundSource.clip, audio.soundTyperLong);
    EXPECT_TRUE(audio.soundSource.playing);
    EXPECT_EQ(audio.soundSource2.clip, audio.soundBattle);
    EXPECT_TRUE(audio.soundSource2.playing);

    // MoveI shares the first source with TextPrint and so takes its place; the fanfare on the
    // second source is untouched.
    audio.PlaySoundEvent(SoundEvents::MoveI);
    EXPECT_EQ(audio.soundSource.clip, audio.soundMoveI);
    EXPECT_TRUE(audio.soundSource2.playing);
}

TEST_F(AudioManagerTest, StopEventsStopTheirSources) {
    audio.StartRotation();
    audio.PlaySoundEvent(SoundEvents::TextPrint);
    audio.PlaySoundEvent(SoundEvents::BattleReport);
    audio.PlaySoundEvent(SoundEvents::StopPrinter);
    EXPECT_FALSE(audio.soundSource.playing);
    EXPECT_TRUE(audio.soundSource2.playing);

    // Typing starts again, since StopPrinter has already silenced the first source and StopTotal
    // must be seen to stop both.
    audio.PlaySoundEvent(SoundEvents::TextPrint);
    audio.PlaySoundEvent(SoundEvents::StopTotal);
    EXPECT_FALSE(audio.soundSource.playing);
    EXPECT_FALSE(audio.soundSource2.playing);
    // Even StopTotal leaves the music running.
    EXPECT_TRUE(audio.musicSource.playing);
}

TEST_F(AudioManagerTest, UnknownEventRaisesWithItsValue) {
    try {
        // The cast makes a value that PlaySoundEvent does not handle; the error text must carry it
        // as a number.
        audio.PlaySoundEvent(static_cast<SoundEvents>(12));
        FAIL() << "no error";
    } catch (const ScreenError& e) {
        EXPECT_STREQ(e.what(), "Нет такого звукового события: 12.");
    }
    EXPECT_THROW(audio.PlaySoundEvent(static_cast<SoundEvents>(-1)), ScreenError);
}

TEST_F(AudioManagerTest, EmptyPoolPlaysNothing) {
    // The pool is filled by default, as the switching-off test relies on, so it has to be emptied
    // here.
    audio.musicPool.clear();
    audio.StartRotation();
    audio.Update(kFrame);
    // Switching the music on with no clip cued must not set the source playing.
    audio.SoundActive(true);
    EXPECT_TRUE(audio.musicSource.clip.empty());
    EXPECT_FALSE(audio.musicSource.playing);
    EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace talver
