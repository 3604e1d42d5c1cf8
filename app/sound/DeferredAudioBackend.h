#pragma once
// An audio back end that keeps what it is told until the real back end is opened, then tells
// it each source's calls since that source last had a clip put on it or was stopped, and from
// then on passes every call straight on. The program's first frame need not wait for the
// media framework's start (GStreamer and the sound server): the music begun meanwhile starts a
// moment late. Lengths come from the function given, which needs no real back end.

#include <array>
#include <functional>
#include <vector>

#include "app/sound/AudioBackend.h"

namespace talver {

class DeferredAudioBackend : public AudioBackend {
  public:
    using LengthOf = std::function<std::optional<double>(const std::string&)>;

    explicit DeferredAudioBackend(LengthOf length);

    // Passes on what was kept, then every later call, to `real`, which outlives this object.
    // Once; a second call does nothing.
    void Open(AudioBackend& real);
    bool Opened() const { return real_ != nullptr; }

    void Play(Channel channel, const std::string& clip, bool loop) override;
    void Cue(Channel channel, const std::string& clip) override;
    void Pause(Channel channel) override;
    void Resume(Channel channel) override;
    void Stop(Channel channel) override;
    std::optional<double> Length(const std::string& clip) const override;

  private:
    struct Call {
        enum class Kind { Play, Cue, Pause, Resume, Stop } kind;
        std::string clip;   // for Play and Cue
        bool loop = false;  // for Play
    };
    // Keeps a call; a clip put on the source or a stop makes the earlier calls moot.
    void Keep(Channel channel, Call call);
    void Send(Channel channel, const Call& call);

    LengthOf length_;
    AudioBackend* real_ = nullptr;
    std::array<std::vector<Call>, 3> kept_;  // by channel, until opened
};

}  // namespace talver
