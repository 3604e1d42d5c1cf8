#pragma once
// The sound of the program's run: the Qt back end and the sound player that follows the
// device's AudioManager. Made before the device starts up, so that the music it starts plays.

#include "app/sound/QtAudioBackend.h"
#include "app/sound/SoundPlayer.h"

namespace talver {

class ProgramSound {
  public:
    explicit ProgramSound(AudioManager& audio) : player_(audio, backend_) {}

    // Before the application object: QtMultimedia's GStreamer back end, unless the environment
    // chose another (QT_MEDIA_BACKEND).
    static void ChooseMediaBackend();

  private:
    QtAudioBackend backend_;
    SoundPlayer player_;
};

}  // namespace talver
