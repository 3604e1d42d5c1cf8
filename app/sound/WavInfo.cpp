/*
 * Walks the chunks of a RIFF file, takes the byte rate from the format chunk and divides the data
 * chunk's size by it. The format chunk must come first, since a data chunk met while the rate is
 * still zero gives nullopt.
 */
#include "app/sound/WavInfo.h"

#include <cstring>

namespace talver {

namespace {

uint32_t Read32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool Tag(std::span<const uint8_t> b, std::size_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

std::optional<double> WavSeconds(std::span<const uint8_t> head) {
    if (head.size() < 12 || !Tag(head, 0, "RIFF") || !Tag(head, 8, "WAVE")) return std::nullopt;
    uint32_t byteRate = 0;
    std::size_t at = 12;
    while (head.size() - at >= 8) {
        const uint32_t size = Read32(head, at + 4);
        // Tested before the bounds check below, because the samples may run past head and only
        // their size is needed. 88200 bytes at 44100 a second give 2 seconds.
        if (Tag(head, at, "data")) {
            if (byteRate == 0) return std::nullopt;
            return static_cast<double>(size) / byteRate;
        }
        if (size > head.size() - at - 8) return std::nullopt;
        if (Tag(head, at, "fmt ")) {
            const auto format = static_cast<uint16_t>(head[at + 8] | head[at + 9] << 8);
            if (size < 16 || format != 1) return std::nullopt;
            byteRate = Read32(head, at + 16);
        }
        at += 8 + size + (size & 1);  // chunks are padded to an even size
        // The padding byte can carry at one past the end, and the unsigned subtraction in the loop
        // condition would then wrap.
        if (at > head.size()) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace talver
