/*
 * Carries a relay allocation through its three requests: Allocate stores a new record, JoinCode
 * gives its creator a code for it, and Join trades that code for the allocation. The handlers keep
 * nothing between calls, so whatever one request leaves for the next goes through the store.
 */
#include "services/api/RelayRoutes.h"

#include <cctype>
#include <chrono>

#include "services/api/ApiError.h"
#include "services/api/JsonWire.h"
#include "services/api/RandomIds.h"

namespace talver::services {

using nlohmann::json;

HttpResponse RelayRoutes::Allocate(const ApiCall& call) {
    json body = ParseBodyObject(call.request.body);
    AllocationRecord allocation;
    allocation.max_connections = ReadInt(body, "maxConnections", 1, 2, 2);
    // The text id and the byte id are separate draws; neither can be worked out from the other.
    // The text id is 32 hex characters.
    allocation.allocation_id = RandomHex(16);
    allocation.allocation_id_bytes = RandomBytes(kAllocationIdBytes);
    allocation.creator_id = call.player_id;
    allocation.relay_node = node_.node_id;
    allocation.relay_host = node_.host;
    allocation.relay_port = node_.port;
    allocation.host_key = RandomBytes(kAllocationKeyBytes);
    allocation.host_connection_data = RandomBytes(kConnectionDataBytes);
    allocation.created_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    store_.CreateAllocation(allocation);
    return JsonReply(201, AllocationJson(allocation));
}

HttpResponse RelayRoutes::JoinCode(const ApiCall& call) {
    const std::string& id = call.params.at(0);
    auto allocation = store_.GetAllocation(id);
    if (!allocation) {
        throw ApiError(404, "unknown_allocation", "no such allocation");
    }
    // This check comes before a code is drawn, so a player who merely knows the id cannot cause
    // one to be set.
    if (allocation->creator_id != call.player_id) {
        throw ApiError(403, "not_creator", "only the allocation's creator may ask for its code");
    }
    // A fresh code clashing with a live one is all but impossible; draw again if it happens.
    for (int attempt = 0;; ++attempt) {
        // A StoreError on attempts 0, 1 and 2 leads to a new draw; on attempt 3, the fourth, it
        // goes on to the caller.
        try {
            // The lookup above does not guarantee that the allocation still exists here, so an
            // empty result is a 404 too. The reply carries the code the store returns, not the one
            // drawn.
            auto code = store_.SetJoinCode(id, RandomJoinCode());
            if (!code) {
                throw ApiError(404, "unknown_allocation", "no such allocation");
            }
            return JsonReply(200, {{"joinCode", *code}});
        } catch (const StoreError&) {
            if (attempt >= 3) {
                throw;
            }
        }
    }
}

HttpResponse RelayRoutes::Join(const ApiCall& call) {
    json body = ParseBodyObject(call.request.body);
    std::string code = ReadText(body, "joinCode", 64);
    // RandomJoinCode uses capitals and digits, so "abcd2345" must become "ABCD2345" to match. The
    // inner cast is needed where char is signed, because toupper is undefined for negative values
    // other than EOF.
    for (char& c : code) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));  // codes are typed
    }
    auto allocation = store_.JoinAllocation(code, call.player_id, RandomBytes(kAllocationKeyBytes),
                                            RandomBytes(kConnectionDataBytes));
    if (!allocation) {
        throw ApiError(404, "unknown_join_code", "no such join code");
    }
    return JsonReply(200, JoinedAllocationJson(*allocation));
}

}  // namespace talver::services
