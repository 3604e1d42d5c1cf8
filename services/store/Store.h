#pragma once
// The shared state of the services: sign-in tokens, lobbies and relay allocations. Two
// implementations: MemoryStore (one process) and RedisStore (several processes on one Redis).
// Every method is safe to call from any thread. Every method may throw StoreError when the
// backing store cannot be reached or answers nonsense; the API answers 503 then.
//
// Expiry: tokens live for the time given with PutToken; a lobby lives StoreTimes::lobby_ttl
// after its creation or its last heartbeat; an allocation lives StoreTimes::allocation_ttl
// after its creation or its last TouchAllocation (the relay touches the allocations it serves).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/store/AllocationRecord.h"
#include "services/store/LobbyRecord.h"

namespace talver::services {

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How long records live without being refreshed.
struct StoreTimes {
    std::chrono::milliseconds lobby_ttl{30000};       // lobby life after its last heartbeat
    std::chrono::milliseconds allocation_ttl{60000};  // allocation life while unused
    std::size_t tokens_per_owner = 32;  // tokens one address holds; a new one drops the oldest
    std::size_t max_tokens = 200000;    // tokens held in all (MemoryStore); the soonest to go
                                        // expiring is dropped for a new one
};

// One request counted against the shared rate limits.
struct RequestCount {
    std::int64_t address = 0;           // requests of the address in this window, this one too
    std::optional<std::string> player;  // the player the token signs in, if it does
    std::int64_t player_requests = 0;   // that player's requests in this window
};

// What a lobby operation came to.
enum class LobbyStatus {
    kOk,        // done
    kNotFound,  // no such lobby (never made, deleted or expired)
    kFull,      // the lobby holds its maximum players already
    kNotHost,   // the caller is not the lobby's host
};

struct LobbyResult {
    LobbyStatus status = LobbyStatus::kNotFound;  // what happened
    LobbyRecord lobby;                            // the lobby after the change when kOk
};

class Store {
  public:
    virtual ~Store() = default;

    // Tokens.
    // Records that `token` signs in `player_id` for `ttl`, signed in from address `owner`.
    // An owner holds at most StoreTimes::tokens_per_owner tokens: its oldest is dropped.
    virtual void PutToken(const std::string& token, const std::string& player_id,
                          std::chrono::seconds ttl, const std::string& owner) = 0;
    // Returns the player `token` signs in, or nullopt for an unknown or expired token.
    virtual std::optional<std::string> PlayerForToken(const std::string& token) = 0;

    // Lobbies.
    // Stores the new `lobby` (its host is its only player) after taking the host out of any
    // lobby it was in. Returns the stored lobby.
    virtual LobbyRecord CreateLobby(const LobbyRecord& lobby) = 0;
    // Adds `player_id` to lobby `id` after taking it out of any other lobby. A member joining
    // again gets kOk with no change. Returns kNotFound or kFull when refused.
    virtual LobbyResult JoinLobby(const std::string& id, const std::string& player_id) = 0;
    // Returns lobby `id`, or nullopt when there is none.
    virtual std::optional<LobbyRecord> GetLobby(const std::string& id) = 0;
    // Sets the data entries `changes` of lobby `id` (others are kept) when `player_id` is its
    // host. Returns kNotFound or kNotHost when refused.
    virtual LobbyResult UpdateLobby(const std::string& id, const std::string& player_id,
                                    const std::map<std::string, LobbyEntry>& changes) = 0;
    // Deletes lobby `id` when `player_id` is its host. Returns kOk, kNotFound or kNotHost.
    virtual LobbyStatus DeleteLobby(const std::string& id, const std::string& player_id) = 0;
    // Restarts lobby `id`'s life when `player_id` is its host. Returns kOk, kNotFound or
    // kNotHost.
    virtual LobbyStatus HeartbeatLobby(const std::string& id, const std::string& player_id) = 0;
    // Returns every live lobby, oldest first.
    virtual std::vector<LobbyRecord> ListLobbies() = 0;
    // Returns every live lobby, oldest first, as ListLobbies does, but as a list the store
    // may hand out again to later callers: the same list (the same pointer) until a lobby
    // changes. A store that other processes share may hand out a list that misses their
    // changes for a bounded time (RedisStore: kLobbyListStaleness). Callers may key what they
    // derive from the list on its address while they hold it.
    virtual std::shared_ptr<const std::vector<LobbyRecord>> SharedLobbies() {
        return std::make_shared<const std::vector<LobbyRecord>>(ListLobbies());
    }

    // Allocations.
    // Stores the new `allocation`.
    virtual void CreateAllocation(const AllocationRecord& allocation) = 0;
    // Returns allocation `allocation_id`, or nullopt when there is none.
    virtual std::optional<AllocationRecord> GetAllocation(const std::string& allocation_id) = 0;
    // Returns the allocation whose identifier bytes are `id_bytes` (for the relay's binds), or
    // nullopt when there is none.
    virtual std::optional<AllocationRecord> FindAllocationByIdBytes(
        const std::string& id_bytes) = 0;
    // Gives allocation `allocation_id` the join code `proposed` unless it has one already.
    // Returns the allocation's join code, or nullopt when there is no such allocation.
    // Throws StoreError when `proposed` already names another allocation.
    virtual std::optional<std::string> SetJoinCode(const std::string& allocation_id,
                                                   const std::string& proposed) = 0;
    // Uses up `join_code`: the allocation it names records `client_id` with its key and
    // connection data. Returns the joined allocation, or nullopt when the code is unknown or
    // was used already (a join code admits exactly one client).
    virtual std::optional<AllocationRecord> JoinAllocation(
        const std::string& join_code, const std::string& client_id, const std::string& client_key,
        const std::string& client_connection_data) = 0;
    // Restarts allocation `allocation_id`'s life (the relay calls this while it serves it).
    virtual void TouchAllocation(const std::string& allocation_id) = 0;
    // Deletes allocation `allocation_id` and its join code.
    virtual void DeleteAllocation(const std::string& allocation_id) = 0;

    // Counts, for the metrics.
    virtual std::size_t CountLobbies() = 0;
    virtual std::size_t CountAllocations() = 0;
    // Rate limits. A store that several processes share counts them for all: then
    // SharesRateLimits() is true and CountRequest counts one request from `address` and, when
    // `token` (may be empty) signs a player in, one of that player, in the current one-second
    // window, in at most one round trip (RedisStore sends its counts in batches:
    // BatchedRateCounts says how far the counts of other processes may lag).
    virtual bool SharesRateLimits() const { return false; }
    virtual RequestCount CountRequest(const std::string& /*address*/,
                                      const std::string& /*token*/) {
        return {};
    }

    // Returns when the store answers; throws StoreError when it cannot be reached.
    virtual void Ping() = 0;
    // Returns how many tokens are held (0 when the store cannot count them cheaply).
    virtual std::size_t CountTokens() = 0;
};

}  // namespace talver::services
