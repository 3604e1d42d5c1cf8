#pragma once
// The length of a sound from the header of its WAV file (RIFF/WAVE with a "fmt " chunk and a
// "data" chunk), read from the first bytes of the file.

#include <cstdint>
#include <optional>
#include <span>

namespace talver {

// The playing time in seconds of the WAV file whose first bytes are `head` (the header must lie
// within them; the samples need not). nullopt when it is not a PCM WAV header this reads:
// another format, a chunk running past `head`, no data chunk, a zero byte rate.
std::optional<double> WavSeconds(std::span<const uint8_t> head);

}  // namespace talver
