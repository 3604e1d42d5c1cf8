#pragma once
// Seeded white noise: the same seed gives the same samples on every build.

#include <cstdint>

namespace talver::synth {

class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    // The next sample, -1..1.
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }
    // A value in 0..1.
    double Unit() { return (Next() + 1.0) / 2.0; }

  private:
    uint32_t state_;
};

}  // namespace talver::synth
