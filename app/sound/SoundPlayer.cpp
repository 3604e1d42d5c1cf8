/*
 * Turns each state the AudioManager reports into one back end call by comparing it with the last
 * state seen on that channel. The constructor fills in the music lengths and then installs the
 * observer; the destructor removes it.
 */
#include "app/sound/SoundPlayer.h"

namespace talver {

SoundPlayer::SoundPlayer(AudioManager& audio, AudioBackend& backend)
    : audio_(audio), backend_(backend) {
    for (MusicPiece& piece : audio_.musicPool) {
        if (auto seconds = backend_.Length(piece.clip)) piece.length = static_cast<float>(*seconds);
    }
    audio_.observer = [this](AudioManager::Channel channel, const SoundSource& source) {
        OnChange(channel, source);
    };
}

SoundPlayer::~SoundPlayer() {
    // The observer captured this, so a later change would call into a destroyed object.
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
        // A clip that was not playing here has nothing to pause, so it is loaded and held at its
        // start.
        if (last.playing && sameClip) {
            backend_.Pause(channel);
        } else {
            backend_.Cue(channel, source.clip);
        }
    } else {
        backend_.Stop(channel);
    }
    last = source;
}

}  // namespace talver
