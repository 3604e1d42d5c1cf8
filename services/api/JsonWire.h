#pragma once
// The JSON forms of the API's records, and the checks of what callers send. Every reader
// throws ApiError(400, ...) naming the field that is wrong.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "services/store/AllocationRecord.h"
#include "services/store/LobbyRecord.h"

namespace talver::services {

// Limits of what a lobby may hold.
inline constexpr std::size_t kMaxLobbyName = 256;   // bytes of a lobby's name
inline constexpr int kMaxLobbyPlayers = 16;         // largest maxPlayers
inline constexpr std::size_t kMaxDataEntries = 16;  // data entries of one lobby
inline constexpr std::size_t kMaxDataKey = 64;      // bytes of a data key
inline constexpr std::size_t kMaxDataValue = 4096;  // bytes of a data value
inline constexpr int kMaxQueryCount = 100;          // largest "count" of a query

// Returns `body` parsed; throws ApiError 400 when it is not JSON or not an object.
nlohmann::json ParseBodyObject(const std::string& body);

// Appends the lobby's JSON text to `out`; member-only entries are left out unless `member`.
// Written by hand rather than through a json object: the lobby list is the busiest answer.
// Its texts came through the JSON parser (valid UTF-8) or are generated.
void AppendLobbyJson(std::string& out, const LobbyRecord& lobby, bool member);
// Returns the lobby's JSON text (as AppendLobbyJson).
std::string LobbyJson(const LobbyRecord& lobby, bool member);
// Appends `text` to `out` as a JSON string, quotes included.
void AppendJsonString(std::string& out, const std::string& text);
// Returns the entries of a "data" object ({KEY: {"value", "visibility"}}).
std::map<std::string, LobbyEntry> ReadLobbyData(const nlohmann::json& data);

// Returns the host's allocation JSON.
nlohmann::json AllocationJson(const AllocationRecord& allocation);
// Returns the joining client's allocation JSON (with "hostConnectionData").
nlohmann::json JoinedAllocationJson(const AllocationRecord& allocation);

// Returns `bytes` in standard base64 with padding.
std::string Base64(const std::string& bytes);
// Returns `ms` since the Unix epoch as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string IsoTimeMs(std::int64_t ms);

// Returns field `name` of `object` as a whole number in [low, high], `fallback` when absent.
int ReadInt(const nlohmann::json& object, const char* name, int low, int high, int fallback);
// Returns field `name` of `object` as text of 1 to `max_bytes` bytes.
std::string ReadText(const nlohmann::json& object, const char* name, std::size_t max_bytes);

}  // namespace talver::services
