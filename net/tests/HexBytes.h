#pragma once
// Test helper: builds wire bytes by hand from hex text such as "01 ff 80 00".

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace talver::net::test {

// Returns the bytes spelled by `hex`; spaces are ignored. Throws std::invalid_argument on an
// odd number of digits or a character that is not a hex digit.
inline std::vector<uint8_t> HexBytes(std::string_view hex) {
    std::vector<uint8_t> out;
    int pending = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("hex");
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (pending < 0) {
            pending = digit;
        } else {
            out.push_back(static_cast<uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) throw std::invalid_argument("odd hex");
    return out;
}

}  // namespace talver::net::test
