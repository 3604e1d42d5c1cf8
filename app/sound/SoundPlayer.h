#pragma once
// Plays what the device's AudioManager says: every change of one of its sources becomes a call
// on the audio back end (play, cue, pause, resume, stop). It also gives the music pool the real
// lengths of the clips and loops the long typing. The music switch lasts for the run: every run
// starts with the music on.

#include <array>

#include "app/sound/AudioBackend.h"
#include "core/screens/AudioManager.h"

namespace talver {

class SoundPlayer {
  public:
    // Follows `audio` from now on (before its StartRotation, so that the music it starts is
    // heard). Both outlive the player.
    SoundPlayer(AudioManager& audio, AudioBackend& backend);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

  private:
    void OnChange(AudioManager::Channel channel, const SoundSource& source);

    AudioManager& audio_;
    AudioBackend& backend_;
    std::array<SoundSource, 3> last_;  // each source as last told, by channel
};

}  // namespace talver
