/*
 * Answers the relay's binds from the allocation store and passes on signs of use to a renewer
 * thread. Find looks the allocation up in the calling thread and remembers its allocation id under
 * the id bytes. Used depends on that: it translates the bytes through the same map and queues the
 * renewal without touching the store.
 */
#include "services/relay/StoreGrants.h"

#include "services/store/Store.h"
#include "services/store/StoreHealth.h"

namespace talver::services {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

StoreGrants::StoreGrants(Store& store, std::string node_id, const StoreHealth* health)
    : store_(store), node_id_(std::move(node_id)), health_(health), renewer_(store) {}

std::optional<net::RelayGrant> StoreGrants::Find(std::span<const uint8_t> id, net::RelayRole role) {
    const std::string id_bytes(id.begin(), id.end());
    std::optional<AllocationRecord> record;
    if (health_ != nullptr && !health_->Up()) {
        ++store_failures_;  // the device tries again; the relay does not wait
        return std::nullopt;
    }
    try {
        record = store_.FindAllocationByIdBytes(id_bytes);
    } catch (const std::exception&) {
        ++store_failures_;
        return std::nullopt;
    }
    // A record with an empty relay_node is accepted by any node; otherwise the node ids must match
    // exactly.
    if (!record || (!record->relay_node.empty() && record->relay_node != node_id_)) {
        return std::nullopt;
    }
    if (names_.size() > 100000) names_.clear();  // a cache, not a record
    // Noted before the role and key checks, so a bind refused further down leaves its entry too.
    names_[id_bytes] = record->allocation_id;
    net::RelayGrant grant;
    grant.pair = Bytes(record->allocation_id_bytes);
    grant.host_connection_data = Bytes(record->host_connection_data);
    if (role == net::RelayRole::Host) {
        grant.key = Bytes(record->host_key);
        // The host's own data appears in both fields; a client gets its own here and the host's in
        // host_connection_data.
        grant.connection_data = grant.host_connection_data;
    } else {
        if (!record->Joined()) return std::nullopt;
        grant.key = Bytes(record->client_key);
        grant.connection_data = Bytes(record->client_connection_data);
    }
    // An allocation without a key for this side gives no grant.
    if (grant.key.empty()) return std::nullopt;
    return grant;
}

void StoreGrants::Used(std::span<const uint8_t> id) {
    auto name = names_.find(std::string(id.begin(), id.end()));
    // Ids that are not in the map are skipped without an error.
    if (name == names_.end()) return;
    renewer_.Renew(name->second);
}

}  // namespace talver::services
