#include "app/sound/ProgramSound.h"

#include <QtGlobal>

namespace talver {

void ProgramSound::Open() {
    if (backend_) return;
    backend_.emplace();
    deferred_.Open(*backend_);
}

void ProgramSound::ChooseMediaBackend() {
    // The FFmpeg back end of Qt 6.4 is unreliable without an audio device.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

}  // namespace talver
