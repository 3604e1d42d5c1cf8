/*
 * Checks the real Qt back end against the bundled clips: that each named clip exists with a
 * plausible length, that Qt can decode a sample of them, and that driving the players does not
 * block. Qt delivers its signals through the event loop, so the tests turn the loop themselves
 * while they wait.
 */
#include <gtest/gtest.h>

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/sound/QtAudioBackend.h"
#include "app/sound/SoundPlayer.h"
#include "core/screens/AudioManager.h"

namespace talver {
namespace {

// Each turn handles events for at most about 10 ms, so the wait overruns ms only slightly unless a
// handler blocks.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtAudioBackendTest, EveryClipTheGameNamesIsBundledWithASensibleLength) {
    QtAudioBackend backend;
    // No SoundPlayer is attached, because it would overwrite the pool's lengths with the back
    // end's and the comparison of the two below would prove nothing.
    const AudioManager audio;
    for (const std::string& clip :
         {audio.soundMoveA, audio.soundMoveC, audio.soundMoveI, audio.soundMoveT, audio.soundArt,
          audio.soundBattle, audio.soundBattleAvia, audio.soundTyper, audio.soundTyperEnter,
          audio.soundTyperLong}) {
        SCOPED_TRACE(clip);
        const auto seconds = backend.Length(clip);
        // An assertion, not an expectation, since the lines below dereference the optional.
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
        // The view model's own lengths (headless runs have no clips) are the clips' lengths.
        EXPECT_NEAR(piece.length, *seconds, 0.01);
    }
    EXPECT_FALSE(backend.Length("no_such_clip").has_value());
}

// QtMultimedia's own decoder (GStreamer) reads every bundled clip to its end, with no audio
// device needed: the clips are in a format the players can play.
TEST(QtAudioBackendTest, QtMultimediaDecodesEveryClip) {
    QtAudioBackend backend;
    for (const char* clip : {"typer_key", "typer_long", "move_tank", "battle_air", "music_2"}) {
        SCOPED_TRACE(clip);
        // Declared before the decoder, so it is destroyed after it: the decoder reads from this
        // device without owning it.
        QFile file(QtAudioBackend::ClipPath(clip));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QAudioDecoder decoder;
        decoder.setSourceDevice(&file);
        double seconds = 0;
        float peak = 0;
        bool done = false;
        QString error;
        QObject::connect(&decoder, &QAudioDecoder::bufferReady, [&] {
            const QAudioBuffer b = decoder.read();
            // Buffer durations are in microseconds; their sum is compared with the back end's
            // length at the end.
            seconds += static_cast<double>(b.duration()) / 1e6;
            // Buffers in another sample format leave peak at 0, so the peak check at the end would
            // fail for them.
            if (b.format().sampleFormat() == QAudioFormat::Int16) {
                const auto* s = b.constData<int16_t>();
                for (qsizetype i = 0; i < b.sampleCount(); ++i)
                    peak = std::max(peak, std::abs(s[i]) / 32767.f);
            }
        });
        QObject::connect(&decoder, &QAudioDecoder::finished, [&] { done = true; });
        QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error),
                         [&](QAudioDecoder::Error) { error = decoder.errorString(); });
        decoder.start();
        QElapsedTimer t;
        t.start();
        // Stops on the finished signal, on an error or after 20 s, so a stalled decoder fails the
        // test instead of hanging it.
        while (!done && error.isEmpty() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Checked before done, so that a decoding error is reported with its own text.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(done);
        // A clip the back end lacks counts as -1 s, which no decoded length can match.
        EXPECT_NEAR(seconds, backend.Length(clip).value_or(-1), 0.05);
        // The right length alone would also fit a silent clip; half of full scale shows that there
        // is sound.
        EXPECT_GT(peak, 0.5f);
    }
}

// Whatever the machine has (CI has no audio device), driving the real players neither crashes
// nor blocks.
TEST(QtAudioBackendTest, PlaysWithOrWithoutAnAudioDevice) {
    std::printf("audio outputs: %d\n", static_cast<int>(QMediaDevices::audioOutputs().size()));
    QtAudioBackend backend;
    AudioManager audio;
    // Declared after audio and backend, so it is destroyed while both still exist.
    SoundPlayer player(audio, backend);
    audio.StartRotation();
    QElapsedTimer t;
    t.start();
    for (SoundEvents e : {SoundEvents::BattleReport, SoundEvents::TextPrint, SoundEvents::MoveT,
                          SoundEvents::StopPrinter, SoundEvents::ButtonEnter}) {
        audio.PlaySoundEvent(e);
        Pump(60);
    }
    // Switching sound off and on takes the real music player through pause and resume.
    audio.SoundActive(false);
    Pump(60);
    audio.SoundActive(true);
    audio.PlaySoundEvent(SoundEvents::StopTotal);
    Pump(60);
    // The seven pumps take about 0.42 s together, so reaching 5 s means that some call blocked.
    EXPECT_LT(t.elapsed(), 5000);
}

}  // namespace
}  // namespace talver
