#pragma once
// A mono sound being built: float samples at a fixed rate, mixed into by the instruments and
// written out as 16-bit PCM WAV.

#include <cstdint>
#include <string>
#include <vector>

namespace talver::synth {

// Sample rate of every clip, per second.
inline constexpr int RATE = 22050;

class Wave {
  public:
    Wave() = default;
    explicit Wave(double seconds);

    std::vector<float> samples;  // -1..1 once normalised

    double Seconds() const { return static_cast<double>(samples.size()) / RATE; }
    // Mixes `other` in, scaled by gain, starting at `at` seconds; grows as needed.
    void Mix(const Wave& other, double at, double gain = 1.0);
    // Scales the whole wave so that its largest magnitude is `peak`; silence stays silent.
    void Normalise(double peak);
    // A short fade at both ends so that a clip never starts or stops with a click.
    void FadeEnds(double seconds);
    // The 16-bit PCM WAV file of the wave (44-byte header, then the samples).
    std::vector<uint8_t> WavBytes() const;
    // Writes WavBytes() to path; false when the file could not be written.
    bool WriteWav(const std::string& path) const;
};

}  // namespace talver::synth
