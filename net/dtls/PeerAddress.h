#pragma once
// The source of a datagram as bytes, without socket types: an IPv4 or IPv6 address and a
// port. The owner of the socket fills it in; sessions, cookies and limits are keyed by it.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace talver::net {

struct PeerAddress {
    std::array<uint8_t, 16> ip{};  // the address bytes, network order; the first 4 for IPv4
    uint8_t ip_size = 4;           // 4 or 16
    uint16_t port = 0;             // the port

    // Returns an IPv4 address a.b.c.d:port.
    static PeerAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
        PeerAddress p;
        p.ip[0] = a, p.ip[1] = b, p.ip[2] = c, p.ip[3] = d;
        p.port = port;
        return p;
    }
    // Returns the address bytes only (what per-address limits count by).
    std::span<const uint8_t> Ip() const { return {ip.data(), ip_size}; }
    // Returns the bytes a cookie is made over: size, address, port.
    std::array<uint8_t, 19> Bytes() const {
        std::array<uint8_t, 19> out{};
        out[0] = ip_size;
        for (size_t i = 0; i < 16; ++i) out[1 + i] = ip[i];
        out[17] = static_cast<uint8_t>(port >> 8);
        out[18] = static_cast<uint8_t>(port);
        return out;
    }
    // Returns "a.b.c.d:port" or the hex of an IPv6 address and the port, for logs.
    std::string ToString() const;

    bool operator==(const PeerAddress&) const = default;
};

struct PeerAddressHash {
    size_t operator()(const PeerAddress& p) const {
        uint64_t h = 1469598103934665603ull ^ p.port ^ (uint64_t{p.ip_size} << 16);
        for (size_t i = 0; i < p.ip_size; ++i) h = (h ^ p.ip[i]) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

}  // namespace talver::net
