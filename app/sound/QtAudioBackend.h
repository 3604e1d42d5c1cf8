#pragma once
// The audio back end of the program: one QMediaPlayer with its QAudioOutput for each source
// (music, source one, source two), playing the synthesised clips bundled as the resources
// ":/sounds/<clip>.wav". With no audio output at the start (no sound server, no card) it
// stays silent for the run: nothing is played, nothing is logged, the game runs on.

#include <QAudioOutput>
#include <QMediaPlayer>
#include <array>
#include <memory>

#include "app/sound/AudioBackend.h"

namespace talver {

class QtAudioBackend : public AudioBackend {
  public:
    QtAudioBackend();
    ~QtAudioBackend() override;

    void Play(Channel channel, const std::string& clip, bool loop) override;
    void Cue(Channel channel, const std::string& clip) override;
    void Pause(Channel channel) override;
    void Resume(Channel channel) override;
    void Stop(Channel channel) override;
    std::optional<double> Length(const std::string& clip) const override;

    // false when there was no audio output at the start: every call but Length does nothing.
    bool Audible() const { return audible_; }
    // The resource path of a clip.
    static QString ClipPath(const std::string& clip);
    // Length of a bundled clip, read from its resource without an audio output.
    static std::optional<double> ClipLength(const std::string& clip);

  private:
    struct Source {
        std::unique_ptr<QAudioOutput> output;
        std::unique_ptr<QMediaPlayer> player;
    };
    QMediaPlayer& Player(Channel channel);
    void Load(Channel channel, const std::string& clip, bool loop);

    bool audible_;
    std::array<Source, 3> sources_;
};

}  // namespace talver
