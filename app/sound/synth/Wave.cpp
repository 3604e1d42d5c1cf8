/*
 * Holds the sample arithmetic behind the synthesiser and turns the result into a WAV file. Sounds
 * are summed as floats with no limit on their level, so a mix may pass 1 until it is normalised;
 * what still exceeds the range is clamped when the bytes are made.
 */
#include "app/sound/synth/Wave.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace talver::synth {

namespace {

// Lowest byte first, as WAV requires, whatever the host's own order: 22050 becomes 22 56 00 00 in
// hex.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

Wave::Wave(double seconds) : samples(static_cast<std::size_t>(std::max(0.0, seconds) * RATE)) {}

void Wave::Mix(const Wave& other, double at, double gain) {
    // A negative start counts as 0; half a second gives sample 11025.
    const auto start = static_cast<std::size_t>(std::max(0.0, at) * RATE);
    if (samples.size() < start + other.samples.size()) samples.resize(start + other.samples.size());
    for (std::size_t i = 0; i < other.samples.size(); ++i)
        samples[start + i] += static_cast<float>(other.samples[i] * gain);
}

void Wave::Normalise(double peak) {
    float top = 0;
    for (float s : samples) top = std::max(top, std::fabs(s));
    // Silence and an empty wave leave here, before the division by top.
    if (top <= 0) return;
    const auto k = static_cast<float>(peak / top);
    for (float& s : samples) s *= k;
}

void Wave::FadeEnds(double seconds) {
    // Capping n at half the samples keeps the two ramps from overlapping: 100 samples allow at
    // most 50 a side. The outermost samples become 0.
    const auto n = std::min(samples.size() / 2, static_cast<std::size_t>(seconds * RATE));
    for (std::size_t i = 0; i < n; ++i) {
        const auto k = static_cast<float>(i) / static_cast<float>(n);
        samples[i] *= k;
        samples[samples.size() - 1 - i] *= k;
    }
}

std::vector<uint8_t> Wave::WavBytes() const {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The size leaves out the tag and the size field itself, 8 of the 44 header bytes. One second
    // of sound gives 44100 data bytes and 44136 here.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);        // size of the format chunk
    Put16(out, 1);         // PCM
    Put16(out, 1);         // mono
    Put32(out, RATE);      // samples per second
    Put32(out, RATE * 2);  // bytes per second
    Put16(out, 2);         // bytes per frame
    Put16(out, 16);        // bits per sample
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float s : samples) {
        // Without the clamp, a sample beyond 1 would wrap round to the opposite sign in 16 bits.
        const double clamped = std::clamp(static_cast<double>(s), -1.0, 1.0);
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32767))));
    }
    return out;
}

bool Wave::WriteWav(const std::string& path) const {
    const std::vector<uint8_t> bytes = WavBytes();
    // If the file cannot be opened, the stream is in a failed state, the write does nothing and
    // the result is false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace talver::synth
