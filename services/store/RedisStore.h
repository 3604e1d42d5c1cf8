#pragma once
// The store shared by several talver-services processes: records live in Redis, and expire
// through Redis's own key expiry. Lobbies and allocations are JSON values changed under
// WATCH/MULTI/EXEC, so two processes never lose each other's changes; a join code is used up
// with GETDEL, so exactly one client gets it. A pool of connections (RedisPool): each call
// leases one, so that threads do not queue behind one connection.
//
// Keys (prefix "talver:"): token:T → player id; lobby:ID → lobby JSON; lobbies → sorted set
// of lobby ids by creation time; player:P → the lobby P is in; alloc:ID → allocation JSON;
// allocbytes:HEX → allocation id; joincode:CODE → allocation id; allocs → sorted set of
// allocation ids by expiry time (for the count).

#include <chrono>
#include <functional>
#include <mutex>

#include "services/store/BatchedRateCounts.h"
#include "services/store/RedisConnection.h"
#include "services/store/RedisPool.h"
#include "services/store/Store.h"

namespace talver::services {

class RedisStore : public Store {
  public:
    // Connects to Redis at `host`:`port` (signing in with `password`, as `user` when not
    // empty) and checks it answers. Throws StoreError when not.
    RedisStore(StoreTimes times, const std::string& host, std::uint16_t port,
               std::chrono::seconds player_ttl, const std::string& user = "",
               const std::string& password = "", std::size_t connections = 4);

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
    void Ping() override;
    bool SharesRateLimits() const override { return true; }
    RequestCount CountRequest(const std::string& address, const std::string& token) override;
    std::shared_ptr<const std::vector<LobbyRecord>> SharedLobbies() override;

    // How long SharedLobbies hands out the list it read before reading it again: other
    // processes' lobby changes show that late at most; this process's own show at once.
    static constexpr std::chrono::milliseconds kLobbyListStaleness{200};

  private:
    // Forgets the shared lobby list when it goes out of scope: one of its lobby changes is
    // done (or failed) by then.
    struct LobbyWrite {
        RedisStore& store;
        ~LobbyWrite();
    };

    using Commands = std::vector<std::vector<std::string>>;
    // Runs `change` on the value of `key` (nullopt when absent) under WATCH; the commands it
    // returns run in MULTI/EXEC, and the whole is retried when another client changed `key`
    // meanwhile. No commands: nothing is written. On `redis`, leased by the caller.
    void Transact(RedisConnection& redis, const std::string& key,
                  const std::function<Commands(const std::optional<std::string>&)>& change);
    // Transact on lobby `id` for its host only: `change` sees the lobby and returns the
    // commands to run; not found or not the host writes nothing. Returns the status and the
    // lobby as `change` left it. On `redis`, leased by the caller.
    LobbyResult TransactAsHost(RedisConnection& redis, const std::string& id,
                               const std::string& player_id,
                               const std::function<Commands(LobbyRecord&)>& change);
    std::optional<std::string> Get(RedisConnection& redis, const std::string& key);
    // Takes `player_id` out of the lobby it is in; a host leaving deletes it. On `redis`, leased by
    // the caller.
    void LeaveLobby(RedisConnection& redis, const std::string& player_id);
    void RemoveLobby(RedisConnection& redis, const std::string& id);
    // Adds `requests` to the shared counts of window `window` (BatchedRateCounts::Send).
    RequestCount SendRequestCounts(const std::string& address, const std::string& token,
                                   std::int64_t window, std::int64_t requests);
    std::string Ms(std::chrono::milliseconds ttl) const { return std::to_string(ttl.count()); }

    StoreTimes times_;
    std::chrono::seconds player_ttl_;
    RedisPool pool_;
    BatchedRateCounts rate_counts_{[this](const std::string& address, const std::string& token,
                                          std::int64_t window, std::int64_t requests) {
        return SendRequestCounts(address, token, window, requests);
    }};
    std::mutex listed_mutex_;
    std::shared_ptr<const std::vector<LobbyRecord>> listed_;  // the last list read
    std::chrono::steady_clock::time_point listed_at_;         // when it was read
    std::uint64_t lobby_writes_ = 0;  // lobby changes through this process begun, for a read
                                      // that began before one not to be kept after it
};

}  // namespace talver::services
