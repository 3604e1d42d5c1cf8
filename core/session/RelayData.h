#pragma once
// The relay place a device binds with, from what the relay service answered: the host's own
// allocation, or the client's place in the host's. Only the relay's DTLS endpoint is used.

#include <optional>

#include "core/platform/INetworkLayer.h"
#include "core/session/ISessionServices.h"

namespace talver {

// The connection type of the relay endpoint used.
inline constexpr const char* RELAY_DTLS = "dtls";

// nullopt when the answer names no DTLS endpoint.
std::optional<RelayServerData> RelayDataOf(const RelayAllocation& allocation);
std::optional<RelayServerData> RelayDataOf(const JoinedAllocation& joined);

}  // namespace talver
