/*
 * Matches numeric addresses against CIDR ranges and picks the client out of an X-Forwarded-For
 * value. Ranges and addresses go through the same conversion to 16 bytes, so one bit-by-bit
 * comparison serves IPv4 and IPv6.
 */
#include "services/http/TrustedProxies.h"

#include <arpa/inet.h>

#include <algorithm>
#include <stdexcept>

namespace talver::services {
namespace {

// Parses a numeric address into 16 bytes, IPv4 as IPv4-mapped IPv6; false when it is none.
bool ToBytes(const std::string& text, std::array<std::uint8_t, 16>& bytes, bool& v4) {
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, text.c_str(), &a4) == 1) {
        bytes.fill(0);
        bytes[10] = bytes[11] = 0xff;
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&a4), 4, bytes.begin() + 12);
        v4 = true;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &a6) == 1) {
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&a6), 16, bytes.begin());
        v4 = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 && bytes[4] == 0 &&
             bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 0 && bytes[8] == 0 && bytes[9] == 0 &&
             bytes[10] == 0xff && bytes[11] == 0xff;
        return true;
    }
    return false;
}

// Blank text gives "", which ToBytes then refuses as an address.
std::string Trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> NormalAddress(const std::string& text) {
    std::array<std::uint8_t, 16> bytes{};
    bool v4 = false;
    if (!ToBytes(text, bytes, v4)) return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    if (v4) {
        inet_ntop(AF_INET, bytes.data() + 12, out, sizeof out);
    } else {
        inet_ntop(AF_INET6, bytes.data(), out, sizeof out);
    }
    return std::string(out);
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& ranges) {
    for (const std::string& text : ranges) {
        auto slash = text.find('/');
        Range range;
        bool v4 = false;
        // Without a slash, `slash` is npos and substr takes the whole text; the range is then that
        // single address.
        if (!ToBytes(text.substr(0, slash), range.bytes, v4)) {
            throw std::invalid_argument("not an address range: \"" + text + "\"");
        }
        int bits = v4 ? 32 : 128;
        if (slash != std::string::npos) {
            const std::string digits = text.substr(slash + 1);
            // At most three digits reach std::stoi, so it can neither overflow nor see a sign.
            if (digits.empty() || digits.size() > 3 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(digits) > bits) {
                throw std::invalid_argument("not an address range: \"" + text + "\"");
            }
            bits = std::stoi(digits);
        }
        range.bits = v4 ? bits + 96 : bits;
        ranges_.push_back(range);
    }
}

bool TrustedProxies::Contains(const std::string& address) const {
    std::array<std::uint8_t, 16> bytes{};
    bool v4 = false;
    if (!ToBytes(address, bytes, v4)) return false;
    for (const Range& range : ranges_) {
        bool inside = true;
        for (int bit = 0; bit < range.bits && inside; ++bit) {
            const int mask = 0x80 >> (bit % 8);
            inside = (bytes[bit / 8] & mask) == (range.bytes[bit / 8] & mask);
        }
        if (inside) return true;
    }
    return false;
}

std::optional<std::string> TrustedProxies::ClientOf(const std::string& forwarded_for) const {
    std::vector<std::string> hops;
    std::size_t start = 0;
    // With <=, the empty piece after a trailing comma becomes a hop as well, and makes the value
    // malformed.
    while (start <= forwarded_for.size()) {
        auto comma = forwarded_for.find(',', start);
        if (comma == std::string::npos) comma = forwarded_for.size();
        hops.push_back(Trimmed(forwarded_for.substr(start, comma - start)));
        start = comma + 1;
    }
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        auto address = NormalAddress(*hop);
        if (!address) return std::nullopt;  // a hop that is no address: trust none of it
        if (!Contains(*address)) return address;
    }
    // Each hop was a trusted proxy, so none is named as the client.
    return std::nullopt;
}

}  // namespace talver::services
