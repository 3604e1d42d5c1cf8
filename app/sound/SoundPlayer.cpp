#include "app/sound/SoundPlayer.h"

namespace talver {

SoundPlayer::SoundPlayer(AudioManager& audio, AudioBackend& backend, ISettings* settings)
    : audio_(audio), backend_(backend), settings_(settings) {
    for (MusicPiece& piece : audio_.musicPool) {
        if (auto seconds = backend_.Length(piece.clip)) piece.length = static_cast<float>(*seconds);
    }
    if (settings_ && settings_->Get(MUSIC_KEY) == "0") audio_.SoundActive(false);
    audio_.observer = [this](AudioManager::Channel channel, const SoundSource& source) {
        OnChange(channel, source);
    };
}

SoundPlayer::~SoundPlayer() {
    audio_.observer = nullptr;
}

void SoundPlayer::OnChange(AudioManager::Channel channel, const SoundSource& source) {
    SoundSource& last = last_[static_cast<std::size_t>(channel)];
    const bool sameClip = last.clip == source.clip;
    if (source.playing) {
        // A paused source going on at the time it stood still resumes; anything else starts anew.
        if (last.paused && sameClip && last.time == source.time) {
            backend_.Resume(channel);
        } else {
            backend_.Play(channel, source.clip, source.clip == audio_.soundTyperLong);
        }
    } else if (source.paused) {
        if (last.playing && sameClip) {
            backend_.Pause(channel);
        } else {
            backend_.Cue(channel, source.clip);
        }
    } else {
        backend_.Stop(channel);
    }
    last = source;
    if (channel == AudioManager::Channel::Music) KeepSwitch();
}

void SoundPlayer::KeepSwitch() {
    if (!settings_) return;
    const char* value = audio_.SoundActive() ? "1" : "0";
    if (settings_->Get(MUSIC_KEY) != value) settings_->Set(MUSIC_KEY, value);
}

}  // namespace talver
