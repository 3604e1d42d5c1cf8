#pragma once
// The sound sources of the program as the sound player drives them: the Qt back end plays
// through QtMultimedia, tests record the calls. A back end never throws: a clip that cannot be
// played stays silent.

#include <optional>
#include <string>

#include "core/screens/AudioManager.h"

namespace talver {

class AudioBackend {
  public:
    using Channel = AudioManager::Channel;

    virtual ~AudioBackend() = default;
    // Puts the clip on the channel's source and plays it from its start, replacing what the
    // source played; with `loop` it repeats until stopped or replaced.
    virtual void Play(Channel channel, const std::string& clip, bool loop) = 0;
    // Puts the clip on the channel's source, paused at its start.
    virtual void Cue(Channel channel, const std::string& clip) = 0;
    // Pauses the channel's source where it is; Resume plays on from there.
    virtual void Pause(Channel channel) = 0;
    virtual void Resume(Channel channel) = 0;
    // Silences the channel's source.
    virtual void Stop(Channel channel) = 0;
    // The clip's length in seconds; nullopt when the back end has no such clip.
    virtual std::optional<double> Length(const std::string& clip) const = 0;
};

}  // namespace talver
