#pragma once
// The embedded store of one process: nothing to install or start. Records expire lazily: an
// expired record is dropped when it is next looked at. Tokens are also indexed by expiry and by
// owner, so that dropping the expired ones costs only what expired and neither the tokens held
// per address nor in all grow without bound. One mutex guards everything.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

#include "services/store/Store.h"

namespace talver::services {

class MemoryStore : public Store {
  public:
    // `now_ms` returns the current time in ms (a steady clock by default; tests pass a fake).
    explicit MemoryStore(StoreTimes times, std::function<std::int64_t()> now_ms = {});

    void PutToken(const std::string& token, const std::string& player_id, std::chrono::seconds ttl,
                  const std::string& owner) override;
    std::optional<std::string> PlayerForToken(const std::string& token) override;

    LobbyRecord CreateLobby(const LobbyRecord& lobby) override;
    LobbyResult JoinLobby(const std::string& id, const std::string& player_id) override;
    std::optional<LobbyRecord> GetLobby(const std::string& id) override;
    LobbyResult UpdateLobby(const std::string& id, const std::string& player_id,
                            const std::map<std::string, LobbyEntry>& changes) override;
    LobbyStatus DeleteLobby(const std::string& id, const std::string& player_id) override;
    LobbyStatus HeartbeatLobby(const std::string& id, const std::string& player_id) override;
    std::vector<LobbyRecord> ListLobbies() override;
    std::shared_ptr<const std::vector<LobbyRecord>> SharedLobbies() override;

    void CreateAllocation(const AllocationRecord& allocation) override;
    std::optional<AllocationRecord> GetAllocation(const std::string& allocation_id) override;
    std::optional<AllocationRecord> FindAllocationByIdBytes(const std::string& id_bytes) override;
    std::optional<std::string> SetJoinCode(const std::string& allocation_id,
                                           const std::string& proposed) override;
    std::optional<AllocationRecord> JoinAllocation(
        const std::string& join_code, const std::string& client_id, const std::string& client_key,
        const std::string& client_connection_data) override;
    void TouchAllocation(const std::string& allocation_id) override;
    void DeleteAllocation(const std::string& allocation_id) override;

    std::size_t CountLobbies() override;
    std::size_t CountAllocations() override;
    std::size_t CountTokens() override;
    void Ping() override {}

  private:
    template <typename T>
    struct Expiring {
        T record;                     // the record
        std::int64_t expires_ms = 0;  // when it goes, in now_ms() time
    };

    struct Token {
        std::string player_id;    // the player it signs in
        std::string owner;        // the address it was given to
        std::int64_t expires_ms;  // when it goes, in now_ms() time
    };

    // Drops token `token` with its indexes (a copy: it may name an index's own entry). Mutex
    // held.
    void DropToken(std::string token);
    // Each returns the live record or null, dropping it when it has expired. Mutex held.
    LobbyRecord* LiveLobby(const std::string& id);
    AllocationRecord* LiveAllocation(const std::string& allocation_id);
    // Takes `player_id` out of the lobby it is in, if any; a host leaving deletes its lobby.
    // Mutex held.
    void LeaveLobby(const std::string& player_id);
    void RemoveLobby(const std::string& id);
    void PurgeExpired();
    // Forgets the shared lobby list: a lobby changed. Mutex held.
    void LobbiesChanged() { listed_.reset(); }

    StoreTimes times_;
    std::function<std::int64_t()> now_ms_;
    std::mutex mutex_;
    std::unordered_map<std::string, Token> tokens_;
    std::set<std::pair<std::int64_t, std::string>> token_expiry_;  // (expires_ms, token)
    std::unordered_map<std::string, std::deque<std::string>> tokens_of_owner_;  // oldest first
    std::unordered_map<std::string, Expiring<LobbyRecord>> lobbies_;
    std::unordered_map<std::string, std::string> lobby_of_player_;
    std::unordered_map<std::string, Expiring<AllocationRecord>> allocations_;
    std::unordered_map<std::string, std::string> allocation_of_id_bytes_;
    std::unordered_map<std::string, std::string> allocation_of_join_code_;
    std::int64_t next_purge_ms_ = 0;
    // The list SharedLobbies hands out until a lobby changes or the first of them expires.
    std::shared_ptr<const std::vector<LobbyRecord>> listed_;
    std::int64_t listed_until_ms_ = 0;
};

}  // namespace talver::services
