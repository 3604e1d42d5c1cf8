#pragma once
// One lobby as the store keeps it: its terms, its members and its data entries.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace talver::services {

// One data entry of a lobby.
struct LobbyEntry {
    std::string value;         // the entry's text
    bool member_only = false;  // shown to the lobby's members only ("member"), else to all
    bool operator==(const LobbyEntry&) const = default;
};

struct LobbyRecord {
    std::string id;                          // the lobby's identifier (URL-safe text)
    std::string name;                        // the name its host gave it
    int max_players = 0;                     // how many players it holds at most
    std::int64_t created_ms = 0;             // creation time, ms since the Unix epoch (UTC)
    std::string host_id;                     // the player who created it
    std::vector<std::string> players;        // members, the host first
    std::map<std::string, LobbyEntry> data;  // data entries by key
    bool operator==(const LobbyRecord&) const = default;

    // Returns how many more players the lobby takes.
    int AvailableSlots() const { return max_players - static_cast<int>(players.size()); }
};

}  // namespace talver::services
