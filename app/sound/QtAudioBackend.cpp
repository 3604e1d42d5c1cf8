/*
 * Drives one media player per channel, indexed by the channel's numeric value. The constructor
 * checks once for an audio output; without one no players are created, and audible_ guards each
 * later use of them. Play and Cue both go through Load and differ in whether they then play or
 * pause. Clip lengths are read straight from the resource, so they work in silence too.
 */
#include "app/sound/QtAudioBackend.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QUrl>
#include <vector>

#include "app/sound/WavInfo.h"

namespace talver {

namespace {

// The sources' volumes: the music stays under the effects.
constexpr float VOLUME[] = {0.45f, 0.8f, 0.9f};

}  // namespace

QtAudioBackend::QtAudioBackend() : audible_(!QMediaDevices::audioOutputs().isEmpty()) {
    if (!audible_) return;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        Source& s = sources_[i];
        s.output = std::make_unique<QAudioOutput>();
        s.output->setVolume(VOLUME[i]);
        s.player = std::make_unique<QMediaPlayer>();
        // The player gets a bare pointer; the output stays owned by the Source and must outlive
        // its use by the player.
        s.player->setAudioOutput(s.output.get());
    }
}

QtAudioBackend::~QtAudioBackend() {
    for (Source& s : sources_) {
        // The players are null when there was no audio output.
        if (s.player) s.player->stop();
    }
}

QString QtAudioBackend::ClipPath(const std::string& clip) {
    return ":/sounds/" + QString::fromStdString(clip) + ".wav";
}

QMediaPlayer& QtAudioBackend::Player(Channel channel) {
    // Call only when audible_ is true; otherwise this dereferences a null pointer.
    return *sources_[static_cast<std::size_t>(channel)].player;
}

void QtAudioBackend::Load(Channel channel, const std::string& clip, bool loop) {
    if (!audible_) return;
    QMediaPlayer& p = Player(channel);
    p.stop();
    // QFile takes ":/sounds/x.wav", but a URL needs the scheme, giving "qrc:/sounds/x.wav".
    p.setSource(QUrl("qrc" + ClipPath(clip)));
    // Set on each load, so that a looping clip does not leave its repeat to the next one.
    p.setLoops(loop ? QMediaPlayer::Infinite : 1);
}

void QtAudioBackend::Play(Channel channel, const std::string& clip, bool loop) {
    Load(channel, clip, loop);
    if (audible_) Player(channel).play();
}

void QtAudioBackend::Cue(Channel channel, const std::string& clip) {
    Load(channel, clip, false);
    if (audible_) Player(channel).pause();
}

void QtAudioBackend::Pause(Channel channel) {
    if (audible_) Player(channel).pause();
}

void QtAudioBackend::Resume(Channel channel) {
    if (audible_) Player(channel).play();
}

void QtAudioBackend::Stop(Channel channel) {
    if (audible_) Player(channel).stop();
}

std::optional<double> QtAudioBackend::Length(const std::string& clip) const {
    return ClipLength(clip);
}

std::optional<double> QtAudioBackend::ClipLength(const std::string& clip) {
    QFile file(ClipPath(clip));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Only the start is read; a header that does not fit in 256 bytes gives nullopt.
    const QByteArray head = file.read(256);
    return WavSeconds({reinterpret_cast<const uint8_t*>(head.constData()),
                       static_cast<std::size_t>(head.size())});
}

}  // namespace talver
