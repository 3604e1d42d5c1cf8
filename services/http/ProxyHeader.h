#pragma once
// The PROXY protocol, version 2 (the binary header HAProxy's send-proxy-v2 puts before a
// connection's first byte): decoded with bounds checks, without I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace talver::services {

// The fixed part of a version 2 header: signature, version and command, family, length.
constexpr std::size_t kProxyHeaderFixed = 16;
// The longest address part taken (the addresses and a few TLVs); a longer one is refused.
constexpr std::size_t kProxyHeaderMaxBody = 512;

struct ProxyHeaderStart {
    std::size_t body_size = 0;  // the bytes that follow the fixed part
};

struct ProxyHeaderSource {
    bool local = false;   // a LOCAL command (the proxy's own check): no client address
    std::string address;  // the client's numeric address (PROXY over TCP/IPv4 or IPv6)
};

// Returns the fixed part's word on what follows, nullopt when `fixed` (kProxyHeaderFixed
// bytes) is not a version 2 header or announces more than kProxyHeaderMaxBody bytes.
std::optional<ProxyHeaderStart> DecodeProxyHeaderStart(std::span<const std::uint8_t> fixed);

// Returns the source the whole header (`fixed` and its `body`) names, nullopt when it names
// none that is usable (an unknown family, an address part too short).
std::optional<ProxyHeaderSource> DecodeProxyHeaderSource(std::span<const std::uint8_t> fixed,
                                                         std::span<const std::uint8_t> body);

}  // namespace talver::services
