#pragma once
// The sound of the program's run: the sound player that follows the device's AudioManager, made
// before the device starts up so that the music it starts plays, and the Qt back end, opened
// once the first frame is out (Open): the media framework's start does not hold up the first
// screen, and what was played meanwhile is passed on then.

#include <optional>

#include "app/sound/DeferredAudioBackend.h"
#include "app/sound/QtAudioBackend.h"
#include "app/sound/SoundPlayer.h"

namespace talver {

class ProgramSound {
  public:
    explicit ProgramSound(AudioManager& audio) : player_(audio, deferred_) {}

    // Opens the Qt back end and plays on it what the player asked for so far. Once.
    void Open();

    // Before the application object: QtMultimedia's GStreamer back end, unless the environment
    // chose another (QT_MEDIA_BACKEND).
    static void ChooseMediaBackend();

  private:
    DeferredAudioBackend deferred_{&QtAudioBackend::ClipLength};
    std::optional<QtAudioBackend> backend_;
    SoundPlayer player_;
};

}  // namespace talver
