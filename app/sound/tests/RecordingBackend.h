#pragma once
// An audio back end that plays nothing and writes down every call, as "music play music_1",
// "one play typer_long loop", "two stop".

#include <map>
#include <string>
#include <vector>

#include "app/sound/AudioBackend.h"

namespace talver {

class RecordingBackend : public AudioBackend {
  public:
    std::vector<std::string> calls;
    std::map<std::string, double> lengths;  // the clips this back end has

    void Play(Channel c, const std::string& clip, bool loop) override {
        calls.push_back(Name(c) + " play " + clip + (loop ? " loop" : ""));
    }
    void Cue(Channel c, const std::string& clip) override {
        calls.push_back(Name(c) + " cue " + clip);
    }
    void Pause(Channel c) override { calls.push_back(Name(c) + " pause"); }
    void Resume(Channel c) override { calls.push_back(Name(c) + " resume"); }
    void Stop(Channel c) override { calls.push_back(Name(c) + " stop"); }
    std::optional<double> Length(const std::string& clip) const override {
        auto it = lengths.find(clip);
        if (it == lengths.end()) return std::nullopt;
        return it->second;
    }

    // The calls since the last Take, and forgets them.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

  private:
    static std::string Name(Channel c) {
        return c == Channel::Music ? "music" : c == Channel::One ? "one" : "two";
    }
};

}  // namespace talver
