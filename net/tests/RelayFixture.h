#pragma once
// Test helper: allocations as the allocation service makes them (a host side and a joined
// client side, each with its own id and key), a grant table for the relay, and a seeded
// source of nonces.

#include <map>
#include <string>

#include "net/relay/RelayClient.h"
#include "net/relay/RelayGrants.h"

namespace talver::net::test {

// A host allocation and the client allocation joined to it.
struct RelayAllocation {
    RelayCredentials host;    // what the host device gets
    RelayCredentials client;  // what the joining device gets
};

// Returns an allocation whose id, keys and connection data are derived from `seed`. Both
// sides name the same allocation id, as the allocation service hands them out.
inline RelayAllocation MakeRelayAllocation(uint8_t seed) {
    RelayAllocation a;
    const std::vector<uint8_t> id(16, seed);
    const std::vector<uint8_t> host_data(16, static_cast<uint8_t>(0x40 ^ seed));
    const std::vector<uint8_t> client_data(16, static_cast<uint8_t>(0x50 ^ seed));
    a.host = {RelayRole::Host, id, std::vector<uint8_t>(32, 0x11 ^ seed), host_data, {}};
    a.client = {RelayRole::Client, id, std::vector<uint8_t>(32, 0x22 ^ seed), client_data,
                host_data};
    return a;
}

// The relay's view of the allocations.
class FakeGrants : public RelayGrants {
  public:
    // Makes both sides of `a` known.
    void Add(const RelayAllocation& a) {
        const std::string id = Key(a.host.allocation_id);
        grants_[{id, RelayRole::Host}] = {a.host.key, a.host.allocation_id, a.host.connection_data,
                                          a.host.connection_data};
        grants_[{id, RelayRole::Client}] = {a.client.key, a.host.allocation_id,
                                            a.client.connection_data, a.host.connection_data};
    }
    // Makes only the host side of `a` known (no client has joined).
    void AddHostOnly(const RelayAllocation& a) {
        grants_[{Key(a.host.allocation_id), RelayRole::Host}] = {
            a.host.key, a.host.allocation_id, a.host.connection_data, a.host.connection_data};
    }
    std::optional<RelayGrant> Find(std::span<const uint8_t> id, RelayRole role) override {
        ++lookups;
        auto found = grants_.find({Key(id), role});
        if (found == grants_.end()) return std::nullopt;
        return found->second;
    }
    void Used(std::span<const uint8_t>) override { ++used; }

    int lookups = 0;  // Find calls
    int used = 0;     // Used calls

  private:
    static std::string Key(std::span<const uint8_t> id) { return {id.begin(), id.end()}; }
    std::map<std::pair<std::string, RelayRole>, RelayGrant> grants_;
};

// Returns a deterministic nonce source: every call gives the next counter value's bytes.
inline RandomBytes CountingRandom() {
    auto counter = std::make_shared<uint8_t>(0);
    return [counter](std::span<uint8_t> out) {
        ++*counter;
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(*counter + i);
    };
}

}  // namespace talver::net::test
