/*
 * Checks that WavSeconds works out a recording's length from the WAV header bytes alone and gives
 * no value for bytes it can't parse. Header cuts a generated wave down to its header, and the
 * tests pass that, whole, extended or damaged, to WavSeconds. The samples themselves are not
 * needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sound/WavInfo.h"
#include "app/sound/synth/Wave.h"

namespace talver {
namespace {

std::vector<uint8_t> Header(double seconds) {
    std::vector<uint8_t> bytes = synth::Wave(seconds).WavBytes();
    bytes.resize(44);
    return bytes;
}

TEST(WavInfoTest, ReadsTheLengthFromTheHeaderAlone) {
    for (double seconds : {0.0, 0.5, 1.0, 61.25}) {
        SCOPED_TRACE(seconds);
        const auto got = WavSeconds(Header(seconds));
        ASSERT_TRUE(got.has_value());
        EXPECT_NEAR(*got, seconds, 1.0 / synth::RATE);
    }
}

TEST(WavInfoTest, SkipsOtherChunksBeforeTheData) {
    std::vector<uint8_t> h = Header(2);
    // A "LIST" chunk of 3 bytes (padded to 4) between "fmt " and "data".
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is the 12-byte RIFF header plus the 24-byte "fmt " chunk; the reader must step 8 +
    // 4 bytes over the list, not 8 + 3.
    h.insert(h.begin() + 36, list.begin(), list.end());
    EXPECT_NEAR(WavSeconds(h).value_or(-1), 2.0, 1e-9);
}

TEST(WavInfoTest, RefusesWhatItCannotRead) {
    struct Case {
        std::string what;
        std::size_t at;  // byte to change, or the new size when `cut`
        uint8_t value;
        bool cut;
    };
    // The last case turns the little-endian chunk size 16 into 0xff10, or 65296, far beyond the 44
    // bytes.
    const std::vector<Case> cases = {
        {"empty", 0, 0, true},
        {"only RIFF", 4, 0, true},
        {"header cut in the fmt chunk", 30, 0, true},
        {"no data chunk", 36, 0, true},
        {"not RIFF", 0, 'X', false},
        {"not WAVE", 8, 'X', false},
        {"not PCM", 20, 3, false},
        {"zero byte rate", 28, 0, false},
        {"fmt chunk too large", 17, 0xff, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> h = Header(1);
        if (c.cut) {
            h.resize(c.at);
        } else if (c.what == "zero byte rate") {
            for (std::size_t i = 28; i < 32; ++i) h[i] = 0;
        } else {
            h[c.at] = c.value;
        }
        EXPECT_FALSE(WavSeconds(h).has_value());
    }
}

}  // namespace
}  // namespace talver
