#pragma once
// One relay allocation as the store keeps it. The host gets the allocation when it creates it;
// one client joins it through a one-time join code. Each side has its own connection data and
// its own key: a bind to the relay names the allocation and the side's connection data and
// proves the side's key with an HMAC. All byte fields hold raw bytes (base64 only on the wire).

#include <cstdint>
#include <string>

namespace talver::services {

struct AllocationRecord {
    std::string allocation_id;           // identifier text (URL-safe), used in routes
    std::string allocation_id_bytes;     // kAllocationIdBytes raw bytes naming it on the relay
    int max_connections = 2;             // peers it admits, the host included
    std::string creator_id;              // player id of the host that created it
    std::string relay_node;              // node id of the relay that serves it
    std::string relay_host;              // public host name or address of that relay
    std::uint16_t relay_port = 0;        // UDP port of that relay
    std::string host_key;                // kAllocationKeyBytes raw bytes, the host's HMAC key
    std::string host_connection_data;    // kConnectionDataBytes raw bytes naming the host side
    std::string join_code;               // the join code once asked for, else empty
    std::string client_id;               // player id of the client once joined, else empty
    std::string client_key;              // the client's HMAC key once joined, else empty
    std::string client_connection_data;  // raw bytes naming the client side once joined
    std::int64_t created_ms = 0;         // creation time, ms since the Unix epoch (UTC)
    bool operator==(const AllocationRecord&) const = default;

    // Returns whether a client has joined.
    bool Joined() const { return !client_id.empty(); }
};

inline constexpr std::size_t kAllocationIdBytes = 16;
inline constexpr std::size_t kAllocationKeyBytes = 32;
inline constexpr std::size_t kConnectionDataBytes = 16;

}  // namespace talver::services
