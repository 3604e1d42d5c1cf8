#pragma once
// Where the relay learns which allocations exist: the allocation store of the services behind
// a small interface, so the relay's state machine needs no store of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/relay/RelayWire.h"

namespace talver::net {

// What the relay must know of one side of an allocation to check a bind to it.
struct RelayGrant {
    std::vector<uint8_t> key;                   // the side's key, the proof is made with it
    std::vector<uint8_t> pair;                  // what both sides share (the allocation's id)
    std::vector<uint8_t> connection_data;       // the side's connection data, as issued
    std::vector<uint8_t> host_connection_data;  // the host side's (a client presents it)
};

class RelayGrants {
  public:
    virtual ~RelayGrants() = default;
    // Returns the grant of side `role` of allocation `id`, std::nullopt when there is none
    // (never made, expired, released, or no client has joined yet). Must not throw; a store
    // that cannot answer returns nullopt.
    virtual std::optional<RelayGrant> Find(std::span<const uint8_t> id, RelayRole role) = 0;
    // Told when a session has bound to allocation `id`, so that the store keeps it alive.
    virtual void Used(std::span<const uint8_t> /*id*/) {}
};

}  // namespace talver::net
