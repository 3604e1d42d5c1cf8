#pragma once
// Lobby and allocation records as JSON text, for stores that keep them outside the process.
// Byte fields are hex-encoded. Reading throws StoreError on text that is not a record.

#include <string>

#include "services/store/AllocationRecord.h"
#include "services/store/LobbyRecord.h"

namespace talver::services {

std::string EncodeLobby(const LobbyRecord& lobby);
LobbyRecord DecodeLobby(const std::string& text);
std::string EncodeAllocation(const AllocationRecord& allocation);
AllocationRecord DecodeAllocation(const std::string& text);
// Returns `bytes` as lowercase hex.
std::string Hex(const std::string& bytes);

}  // namespace talver::services
