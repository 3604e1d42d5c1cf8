#pragma once
// Plays what the device's AudioManager says: every change of one of its sources becomes a call
// on the audio back end (play, cue, pause, resume, stop). It also gives the music pool the real
// lengths of the clips, loops the long typing, and keeps the music switch in the settings so
// that the next run starts with the music as the player left it.

#include <array>

#include "app/sound/AudioBackend.h"
#include "core/platform/ISettings.h"
#include "core/screens/AudioManager.h"

namespace talver {

class SoundPlayer {
  public:
    // Settings key of the music switch: "1" on, "0" off.
    static constexpr const char* MUSIC_KEY = "MusicOn";

    // Follows `audio` from now on (before its StartRotation, so that the music it starts is
    // heard). `settings` may be null: the switch is then not kept. All outlive the player.
    SoundPlayer(AudioManager& audio, AudioBackend& backend, ISettings* settings);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

  private:
    void OnChange(AudioManager::Channel channel, const SoundSource& source);
    void KeepSwitch();

    AudioManager& audio_;
    AudioBackend& backend_;
    ISettings* settings_;
    std::array<SoundSource, 3> last_;  // each source as last told, by channel
};

}  // namespace talver
