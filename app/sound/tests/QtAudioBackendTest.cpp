#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <string>
#include <vector>

#include "app/sound/QtAudioBackend.h"
#include "app/sound/SoundPlayer.h"
#include "core/screens/AudioManager.h"

namespace talver {
namespace {

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtAudioBackendTest, EveryClipTheGameNamesIsBundledWithASensibleLength) {
    QtAudioBackend backend;
    const AudioManager audio;
    for (const std::string& clip :
         {audio.soundMoveA, audio.soundMoveC, audio.soundMoveI, audio.soundMoveT, audio.soundArt,
          audio.soundBattle, audio.soundBattleAvia, audio.soundTyper, audio.soundTyperEnter,
          audio.soundTyperLong}) {
        SCOPED_TRACE(clip);
        const auto seconds = backend.Length(clip);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_GT(*seconds, 0.05);
        EXPECT_LT(*seconds, 8);
    }
    ASSERT_GE(audio.musicPool.size(), 3u);
    for (const MusicPiece& piece : audio.musicPool) {
        SCOPED_TRACE(piece.clip);
        const auto seconds = backend.Length(piece.clip);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_GT(*seconds, 30);
        EXPECT_LT(*seconds, 120);
    }
    EXPECT_FALSE(backend.Length("no_such_clip").has_value());
}

// Whatever the machine has (CI has no audio device), driving the real players neither crashes
// nor blocks.
TEST(QtAudioBackendTest, PlaysWithOrWithoutAnAudioDevice) {
    std::printf("audio outputs: %d\n", static_cast<int>(QMediaDevices::audioOutputs().size()));
    QtAudioBackend backend;
    AudioManager audio;
    SoundPlayer player(audio, backend, nullptr);
    audio.StartRotation();
    QElapsedTimer t;
    t.start();
    for (SoundEvents e : {SoundEvents::BattleReport, SoundEvents::TextPrint, SoundEvents::MoveT,
                          SoundEvents::StopPrinter, SoundEvents::ButtonEnter}) {
        audio.PlaySoundEvent(e);
        Pump(60);
    }
    audio.SoundActive(false);
    Pump(60);
    audio.SoundActive(true);
    audio.PlaySoundEvent(SoundEvents::StopTotal);
    Pump(60);
    EXPECT_LT(t.elapsed(), 5000);
}

}  // namespace
}  // namespace talver
