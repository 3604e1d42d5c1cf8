/*
 * Decodes a PROXY v2 header in two steps: the fixed part tells how many bytes follow, and the two
 * parts together give the client's address. The second step repeats the first one's checks.
 */
#include "services/http/ProxyHeader.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace talver::services {
namespace {

constexpr std::array<std::uint8_t, 12> kSignature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                     0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr std::uint8_t kLocal = 0x20;  // version 2, LOCAL
constexpr std::uint8_t kProxy = 0x21;  // version 2, PROXY
constexpr std::uint8_t kTcp4 = 0x11;   // AF_INET, STREAM
// Same value as kProxy, but compared with byte 13; the commands are compared with byte 12.
constexpr std::uint8_t kTcp6 = 0x21;   // AF_INET6, STREAM

}  // namespace

std::optional<ProxyHeaderStart> DecodeProxyHeaderStart(std::span<const std::uint8_t> fixed) {
    // The size test comes first, as the reads of bytes 0 to 15 rely on it.
    if (fixed.size() != kProxyHeaderFixed ||
        !std::equal(kSignature.begin(), kSignature.end(), fixed.begin())) {
        return std::nullopt;
    }
    if (fixed[12] != kLocal && fixed[12] != kProxy) return std::nullopt;
    // Big-endian: bytes 0x01 0x02 give 258.
    const std::size_t length = static_cast<std::size_t>(fixed[14]) << 8 | fixed[15];
    if (length > kProxyHeaderMaxBody) return std::nullopt;
    return ProxyHeaderStart{length};
}

std::optional<ProxyHeaderSource> DecodeProxyHeaderSource(std::span<const std::uint8_t> fixed,
                                                         std::span<const std::uint8_t> body) {
    auto start = DecodeProxyHeaderStart(fixed);
    if (!start || body.size() != start->body_size) return std::nullopt;
    // Decided before the family is looked at, so a LOCAL header passes with any family.
    if (fixed[12] == kLocal) return ProxyHeaderSource{true, ""};
    char text[INET6_ADDRSTRLEN] = {};
    // Two 4-byte addresses and two 2-byte ports make 12; with 16-byte addresses it is 36. The
    // source address comes first, and bytes after the ports are ignored.
    if (fixed[13] == kTcp4 && body.size() >= 12) {
        inet_ntop(AF_INET, body.data(), text, sizeof text);
    } else if (fixed[13] == kTcp6 && body.size() >= 36) {
        inet_ntop(AF_INET6, body.data(), text, sizeof text);
    } else {
        return std::nullopt;
    }
    return ProxyHeaderSource{false, text};
}

}  // namespace talver::services
