#pragma once
// Where the relay learns which allocations exist: the allocation store of the services behind
// a small interface, so the relay's state machine needs no store of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/relay/RelayWire.h"

namespace talver::net {

// What the relay must know of one allocation id to check a bind.
struct RelayGrant {
    std::vector<uint8_t> key;          // the allocation key the proof is made with
    RelayRole role = RelayRole::Host;  // the side the id was issued for
    std::vector<uint8_t> pair;         // the host allocation's id bytes (the host's own id)
};

class RelayGrants {
  public:
    virtual ~RelayGrants() = default;
    // Returns the grant of allocation `id`, std::nullopt when there is none (never made,
    // expired or released). Must not throw; a store that cannot answer returns nullopt.
    virtual std::optional<RelayGrant> Find(std::span<const uint8_t> id) = 0;
    // Told when a session has bound to allocation `id`, so that the store keeps it alive.
    virtual void Used(std::span<const uint8_t> /*id*/) {}
};

}  // namespace talver::net
