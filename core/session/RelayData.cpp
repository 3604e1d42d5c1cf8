/*
 * Turns the services' answer about a relay allocation, the host's own or one joined by code, into
 * the connection data for the networking layer. Both overloads choose the dtls endpoint and return
 * nothing when there is none.
 */
#include "core/session/RelayData.h"

#include <algorithm>

namespace talver {

namespace {

// Points into the given vector, so the result must not outlive it.
const RelayEndpoint* DtlsEndpoint(const std::vector<RelayEndpoint>& endpoints) {
    const auto found = std::find_if(endpoints.begin(), endpoints.end(),
                                    [](const auto& e) { return e.connectionType == RELAY_DTLS; });
    return found == endpoints.end() ? nullptr : &*found;
}

}  // namespace

std::optional<RelayServerData> RelayDataOf(const RelayAllocation& allocation) {
    const RelayEndpoint* endpoint = DtlsEndpoint(allocation.endpoints);
    if (!endpoint) return std::nullopt;
    RelayServerData data;
    data.address = endpoint->host;
    data.port = endpoint->port;
    data.allocationIdBytes = allocation.allocationIdBytes;
    data.key = allocation.key;
    data.connectionData = allocation.connectionData;
    return data;
}

std::optional<RelayServerData> RelayDataOf(const JoinedAllocation& joined) {
    const RelayEndpoint* endpoint = DtlsEndpoint(joined.endpoints);
    if (!endpoint) return std::nullopt;
    RelayServerData data;
    data.address = endpoint->host;
    data.port = endpoint->port;
    data.allocationIdBytes = joined.allocationIdBytes;
    data.key = joined.key;
    data.connectionData = joined.connectionData;
    // The joined side's extra field; the host's overload leaves it unset, which tells the two
    // apart.
    data.hostConnectionData = joined.hostConnectionData;
    return data;
}

}  // namespace talver
