#pragma once
// The relay's view of the allocation store: a bind's allocation id bytes and side become the
// side's key and connection data. Only allocations this relay node serves are granted, and
// the client side only once a client has joined. Store failures count as "no grant" (the
// device is refused and may try again), never as an exception into the relay. The relay's
// thread never waits on the store for a renewal (an AllocationRenewer takes them), and a bind
// is refused at once while the store is known to be down.

#include <mutex>
#include <string>
#include <unordered_map>

#include "net/relay/RelayGrants.h"
#include "services/relay/AllocationRenewer.h"

namespace talver::services {

class Store;
class StoreHealth;

class StoreGrants : public net::RelayGrants {
  public:
    // `store` (and `health` when given) outlive this object. `node_id` is this relay's node
    // id as allocations record it.
    StoreGrants(Store& store, std::string node_id, const StoreHealth* health = nullptr);

    std::optional<net::RelayGrant> Find(std::span<const uint8_t> id, net::RelayRole role) override;
    // Has the allocation's life restarted in the store, from the renewer's thread.
    void Used(std::span<const uint8_t> id) override;

    // Returns the store failures seen (each refused a bind).
    uint64_t StoreFailures() const { return store_failures_ + renewer_.Failures(); }

  private:
    Store& store_;
    std::string node_id_;
    const StoreHealth* health_;
    AllocationRenewer renewer_;
    std::unordered_map<std::string, std::string> names_;  // id bytes -> allocation id, as found
    uint64_t store_failures_ = 0;
};

}  // namespace talver::services
