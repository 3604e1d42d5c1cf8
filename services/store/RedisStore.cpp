/*
 * Keeps tokens, lobbies, allocations and rate counts in Redis. Public calls that need Redis lease
 * a connection and pass it to the private helpers, so one call's WATCH, reads and EXEC share a
 * connection. Changes to a lobby or allocation record go through Transact, which reads the record,
 * lets a callback turn it into commands and runs them only if the record stayed the same. Next to
 * the records stand lookup keys and sorted sets, which the code updates along with them. Lobby
 * changes also drop the list that SharedLobbies keeps in this process.
 */
#include "services/store/RedisStore.h"

#include <algorithm>

#include "services/store/RecordCodec.h"

namespace talver::services {
namespace {

// Must stand above kTokensKey, kLobbiesKey and kAllocsKey: they are built from it at start-up, in
// the order of the file.
const std::string kPrefix = "talver:";
constexpr int kMaxAttempts = 32;
constexpr auto kRedisTimeout = std::chrono::milliseconds(2000);

std::string TokenKey(const std::string& token) {
    return kPrefix + "token:" + token;
}
std::string LobbyKey(const std::string& id) {
    return kPrefix + "lobby:" + id;
}
std::string PlayerKey(const std::string& player) {
    return kPrefix + "player:" + player;
}
std::string AllocKey(const std::string& id) {
    return kPrefix + "alloc:" + id;
}
// The identifier is raw bytes, so it goes into the key as hex text.
std::string BytesKey(const std::string& bytes) {
    return kPrefix + "allocbytes:" + Hex(bytes);
}
std::string CodeKey(const std::string& code) {
    return kPrefix + "joincode:" + code;
}
// Names a list of the owner's tokens: new ones are pushed on the right, so the oldest is on the
// left.
std::string OwnerKey(const std::string& owner) {
    return kPrefix + "tokensof:" + owner;
}
const std::string kTokensKey = kPrefix + "tokens";
const std::string kLobbiesKey = kPrefix + "lobbies";
// Returns {ids, values}: the lobby ids of sorted set KEYS[1] in order and the values of the
// keys ARGV[1]..id (false for one gone), read in chunks under Lua's stack limit.
const std::string kListScript = R"(
local ids = redis.call('ZRANGE', KEYS[1], 0, -1)
local values = {}
for first = 1, #ids, 1000 do
  local keys = {}
  for i = first, math.min(first + 999, #ids) do keys[#keys + 1] = ARGV[1] .. ids[i] end
  local chunk = redis.call('MGET', unpack(keys))
  for i = 1, #chunk do values[#values + 1] = chunk[i] end
end
return {ids, values})";
const std::string kAllocsKey = kPrefix + "allocs";

// Wall time, not steady time, because the scores and rate windows made from it are compared
// between processes.
std::int64_t WallNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool IsMember(const LobbyRecord& lobby, const std::string& player_id) {
    return std::find(lobby.players.begin(), lobby.players.end(), player_id) != lobby.players.end();
}

}  // namespace

RedisStore::RedisStore(StoreTimes times, const std::string& host, std::uint16_t port,
                       std::chrono::seconds player_ttl, const std::string& user,
                       const std::string& password, std::size_t connections)
    : times_(times), player_ttl_(player_ttl), pool_(connections, [&] {
          return std::make_unique<RedisConnection>(host, port, kRedisTimeout, user, password);
      }) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // Connections are opened by their first command, so this is what makes an unreachable Redis
    // fail the constructor and not a later call.
    redis.Command({"PING"});
}

// Only a nil reply means absent; a key holding an empty string comes back as an empty string.
std::optional<std::string> RedisStore::Get(RedisConnection& redis, const std::string& key) {
    RedisReply reply = redis.Command({"GET", key});
    if (reply.IsNil()) {
        return std::nullopt;
    }
    return reply.text;
}

// Optimistic update: EXEC answers nil when `key` changed after WATCH, and the loop then reads the
// new value and asks `change` again. So `change` may run up to 32 times and must set its captured
// results afresh on each run. It runs before MULTI, so it may read through `redis`, but it must
// not call Transact on the same connection: the inner EXEC or UNWATCH would end the outer WATCH
// too.
void RedisStore::Transact(
    RedisConnection& redis, const std::string& key,
    const std::function<Commands(const std::optional<std::string>&)>& change) {
    try {
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
            // WATCH has to come before the read; a change made between a read and a later WATCH
            // would go unnoticed and be overwritten.
            redis.Command({"WATCH", key});
            Commands commands = change(Get(redis, key));
            if (commands.empty()) {
                // The connection goes back to the pool, and a watch left on it could make the next
                // caller's EXEC fail over a key it never asked about.
                redis.Command({"UNWATCH"});
                return;
            }
            redis.Command({"MULTI"});
            for (const auto& command : commands) {
                redis.Command(command);
            }
            // A nil reply means nothing was run. EXEC ends the watch in either case, so the next
            // attempt starts clean.
            if (!redis.Command({"EXEC"}).IsNil()) {
                return;
            }
        }
    } catch (...) {
        redis.Drop();  // forgets the WATCH or MULTI the failure left open
        throw;
    }
    throw StoreError("Redis: " + key + " changes too often to update");
}

void RedisStore::PutToken(const std::string& token, const std::string& player_id,
                          std::chrono::seconds ttl, const std::string& owner) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    const std::string seconds = std::to_string(ttl.count());
    const std::int64_t now = WallNowMs();
    redis.Command({"SET", TokenKey(token), player_id, "EX", seconds});
    // The score is the expiry in milliseconds, which lets CountTokens drop lapsed tokens by score:
    // at now = 1000000 with a ttl of 60 s it is 1060000.
    redis.Command({"ZADD", kTokensKey, std::to_string(now + ttl.count() * 1000), token});
    // RPUSH answers the length of the list with the new token included.
    auto held = redis.Command({"RPUSH", OwnerKey(owner), token}).integer;
    redis.Command({"EXPIRE", OwnerKey(owner), seconds});
    // At least 1, so that the token just added is not the one dropped.
    auto cap = static_cast<long long>(std::max<std::size_t>(times_.tokens_per_owner, 1));
    if (held > cap) {
        // Takes the surplus from the old end: with a cap of 32 and 33 held, it pops one token.
        // Some popped tokens may have expired already; DEL and ZREM then do nothing.
        auto dropped = redis.Command({"LPOP", OwnerKey(owner), std::to_string(held - cap)});
        for (const auto& old : dropped.elements) {
            redis.Command({"DEL", TokenKey(old.text)});
            redis.Command({"ZREM", kTokensKey, old.text});
        }
    }
}

RequestCount RedisStore::CountRequest(const std::string& address, const std::string& token) {
    // The window is the whole second, so 5999 ms falls in window 5. The counter decides when to
    // call SendRequestCounts, which does the Redis work.
    return rate_counts_.Count(address, token, WallNowMs() / 1000);
}

// The script adds the whole batch at once. When INCRBY answers exactly the amount added, the key
// is new and gets its expiry: a batch of 3 on an absent key gives 3 and sets it, a following batch
// of 2 gives 5 and leaves it alone. The player is looked up from the token inside the script, so
// several tokens of one player share one count.
RequestCount RedisStore::SendRequestCounts(const std::string& address, const std::string& token,
                                           std::int64_t window, std::int64_t requests) {
    // Keys per address or player and second, gone two seconds later; one round trip.
    static const std::string kScript = R"(
local n = redis.call('INCRBY', KEYS[1], ARGV[5])
if n == tonumber(ARGV[5]) then redis.call('PEXPIRE', KEYS[1], 2000) end
if ARGV[1] == '' then return {n} end
local p = redis.call('GET', ARGV[2] .. ARGV[1])
if not p then return {n} end
local k = ARGV[3] .. p .. ':' .. ARGV[4]
local m = redis.call('INCRBY', k, ARGV[5])
if m == tonumber(ARGV[5]) then redis.call('PEXPIRE', k, 2000) end
return {n, p, m})";
    const std::string second = std::to_string(window);
    auto lease = pool_.Take();
    RedisReply reply = (*lease).Command(
        {"EVAL", kScript, "1", kPrefix + "rate:addr:" + address + ":" + second, token,
         kPrefix + "token:", kPrefix + "rate:player:", second, std::to_string(requests)});
    RequestCount count;
    if (!reply.elements.empty()) count.address = reply.elements[0].integer;
    // Three elements are the address count, the player and the player's count. An empty or unknown
    // token gives only the first, and `player` stays unset.
    if (reply.elements.size() == 3) {
        count.player = reply.elements[1].text;
        count.player_requests = reply.elements[2].integer;
    }
    return count;
}

void RedisStore::Ping() {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    redis.Command({"PING"});
}

std::size_t RedisStore::CountTokens() {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // Redis expires the token keys by itself but not the members of this set, so lapsed ones are
    // removed before counting.
    redis.Command({"ZREMRANGEBYSCORE", kTokensKey, "-inf", std::to_string(WallNowMs())});
    return static_cast<std::size_t>(redis.Command({"ZCARD", kTokensKey}).integer);
}

std::optional<std::string> RedisStore::PlayerForToken(const std::string& token) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    return Get(redis, TokenKey(token));
}

LobbyRecord RedisStore::CreateLobby(const LobbyRecord& lobby) {
    // Declared before the lease, so it is destroyed last: the shared list is dropped once the
    // commands are over, and also when one of them throws.
    LobbyWrite written{*this};
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // Must come before the new lobby is written. Run afterwards, it would find the host's new
    // player key and delete the lobby just made.
    LeaveLobby(redis, lobby.host_id);
    Transact(redis, LobbyKey(lobby.id), [&](const std::optional<std::string>&) {
        return Commands{
            {"SET", LobbyKey(lobby.id), EncodeLobby(lobby), "PX", Ms(times_.lobby_ttl)},
            {"ZADD", kLobbiesKey, std::to_string(lobby.created_ms), lobby.id},
            {"SET", PlayerKey(lobby.host_id), lobby.id, "EX", std::to_string(player_ttl_.count())}};
    });
    return lobby;
}

LobbyResult RedisStore::JoinLobby(const std::string& id, const std::string& player_id) {
    LobbyWrite written{*this};
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // This first look refuses a missing or full lobby before the player is taken out of the
    // current one. The member check also has to precede LeaveLobby: a host joining its own lobby
    // again would otherwise delete it.
    auto before = Get(redis, LobbyKey(id));
    if (!before) {
        return {LobbyStatus::kNotFound, {}};
    }
    LobbyRecord lobby = DecodeLobby(*before);
    if (IsMember(lobby, player_id)) {
        return {LobbyStatus::kOk, lobby};
    }
    if (lobby.AvailableSlots() <= 0) {
        return {LobbyStatus::kFull, {}};
    }
    LeaveLobby(redis, player_id);
    LobbyResult result;
    // The lobby may have filled, gone or gained this player since the first look, so the checks
    // are repeated on the watched value.
    Transact(redis, LobbyKey(id), [&](const std::optional<std::string>& value) -> Commands {
        if (!value) {
            result = {LobbyStatus::kNotFound, {}};
            return {};
        }
        result = {LobbyStatus::kOk, DecodeLobby(*value)};
        if (IsMember(result.lobby, player_id)) {
            return {};
        }
        if (result.lobby.AvailableSlots() <= 0) {
            result = {LobbyStatus::kFull, {}};
            return {};
        }
        result.lobby.players.push_back(player_id);
        // KEEPTTL leaves the lobby's remaining life as it is, since only a heartbeat restarts it.
        // XX writes only if the key still exists; without it, a lobby that expired after the read
        // would come back with no expiry at all.
        return {{"SET", LobbyKey(id), EncodeLobby(result.lobby), "KEEPTTL", "XX"},
                {"SET", PlayerKey(player_id), id, "EX", std::to_string(player_ttl_.count())}};
    });
    return result;
}

std::optional<LobbyRecord> RedisStore::GetLobby(const std::string& id) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    auto value = Get(redis, LobbyKey(id));
    if (!value) {
        return std::nullopt;
    }
    return DecodeLobby(*value);
}

// The status is set afresh on each attempt, so a retry that finds the lobby deleted reports
// kNotFound even if an earlier attempt saw it.
LobbyResult RedisStore::TransactAsHost(RedisConnection& redis, const std::string& id,
                                       const std::string& player_id,
                                       const std::function<Commands(LobbyRecord&)>& change) {
    LobbyResult result;
    Transact(redis, LobbyKey(id), [&](const std::optional<std::string>& value) -> Commands {
        if (!value) {
            result = {LobbyStatus::kNotFound, {}};
            return {};
        }
        result = {LobbyStatus::kOk, DecodeLobby(*value)};
        if (result.lobby.host_id != player_id) {
            result = {LobbyStatus::kNotHost, {}};
            return {};
        }
        // `change` edits result.lobby in place, which is how the caller gets the changed lobby
        // back.
        return change(result.lobby);
    });
    return result;
}

LobbyResult RedisStore::UpdateLobby(const std::string& id, const std::string& player_id,
                                    const std::map<std::string, LobbyEntry>& changes) {
    LobbyWrite written{*this};
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    return TransactAsHost(redis, id, player_id, [&](LobbyRecord& lobby) -> Commands {
        // Applied to a freshly decoded lobby on each attempt, so entries another process wrote
        // meanwhile survive unless `changes` names the same key.
        for (const auto& [key, entry] : changes) {
            lobby.data[key] = entry;
        }
        return {{"SET", LobbyKey(id), EncodeLobby(lobby), "KEEPTTL", "XX"}};
    });
}

LobbyStatus RedisStore::DeleteLobby(const std::string& id, const std::string& player_id) {
    LobbyWrite written{*this};
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    return TransactAsHost(
               redis, id, player_id,
               [&](LobbyRecord& lobby) -> Commands {
                   // The record, its place in the list and the members' player keys go in one
                   // transaction, so no member is left pointing at a deleted lobby.
                   Commands commands = {{"DEL", LobbyKey(id)}, {"ZREM", kLobbiesKey, id}};
                   for (const auto& player : lobby.players) {
                       commands.push_back({"DEL", PlayerKey(player)});
                   }
                   return commands;
               })
        .status;
}

// Sets the remaining life back to the full lobby_ttl, whatever was left: with 30000 ms, a lobby
// with 4 s to go has 30 s again. The record itself does not change, so there is no LobbyWrite and
// the shared list stays.
LobbyStatus RedisStore::HeartbeatLobby(const std::string& id, const std::string& player_id) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    return TransactAsHost(redis, id, player_id,
                          [&](LobbyRecord&) -> Commands {
                              return {{"PEXPIRE", LobbyKey(id), Ms(times_.lobby_ttl)}};
                          })
        .status;
}

// Raising the count and dropping the list under one lock lets SharedLobbies tell that a list it is
// still reading may lack this change.
RedisStore::LobbyWrite::~LobbyWrite() {
    std::lock_guard lock(store.listed_mutex_);
    ++store.lobby_writes_;
    store.listed_.reset();
}

// The mutex is not held during the Redis read, so a slow read does not block other callers or
// finishing writes. Callers that find no fresh list at the same moment each read their own.
std::shared_ptr<const std::vector<LobbyRecord>> RedisStore::SharedLobbies() {
    std::uint64_t writes = 0;
    {
        std::lock_guard lock(listed_mutex_);
        if (listed_ && std::chrono::steady_clock::now() - listed_at_ < kLobbyListStaleness) {
            return listed_;
        }
        writes = lobby_writes_;
    }
    // Taken before the read, so the age covers the read as well: if reading takes 50 ms, the list
    // is handed out for about 150 ms more.
    auto read_at = std::chrono::steady_clock::now();
    auto lobbies = std::make_shared<const std::vector<LobbyRecord>>(ListLobbies());
    std::lock_guard lock(listed_mutex_);
    // If a lobby change ended during the read, say the count went from 7 to 8, the list may
    // predate it. This caller still gets it, but it is not kept for later ones.
    if (writes == lobby_writes_) {
        listed_ = lobbies;
        listed_at_ = read_at;
    }
    return lobbies;
}

std::vector<LobbyRecord> RedisStore::ListLobbies() {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // One round trip: the ids by creation time and their values, read by a script.
    RedisReply both = redis.Command({"EVAL", kListScript, "1", kLobbiesKey, kPrefix + "lobby:"});
    std::vector<LobbyRecord> lobbies;
    // Any other shape of reply counts as no lobbies.
    if (both.elements.size() != 2) {
        return lobbies;
    }
    const auto& ids = both.elements[0];
    const auto& values = both.elements[1];
    // Starts as the command and its key, so a size above 2 means at least one id was added.
    std::vector<std::string> expired = {"ZREM", kLobbiesKey};
    for (std::size_t i = 0; i < values.elements.size() && i < ids.elements.size(); ++i) {
        // A lobby that expired leaves its id in the sorted set, as only its own key has a
        // lifetime. Such ids are collected here and removed with one ZREM.
        if (values.elements[i].IsNil()) {
            expired.push_back(ids.elements[i].text);
        } else {
            lobbies.push_back(DecodeLobby(values.elements[i].text));
        }
    }
    if (expired.size() > 2) {
        redis.Command(expired);
    }
    return lobbies;  // ZRANGE gave them by creation time, oldest first
}

// Finds the lobby through the player key, which may be out of date: the lobby may have expired or
// no longer list the player, and then only the player key is removed. It runs a Transact of its
// own, so it must be called outside another one on this connection. Callers hold a LobbyWrite, as
// this can change or delete a lobby.
void RedisStore::LeaveLobby(RedisConnection& redis, const std::string& player_id) {
    auto id = Get(redis, PlayerKey(player_id));
    if (!id) {
        return;
    }
    redis.Command({"DEL", PlayerKey(player_id)});
    Transact(redis, LobbyKey(*id), [&](const std::optional<std::string>& value) -> Commands {
        if (!value) {
            return {};
        }
        LobbyRecord lobby = DecodeLobby(*value);
        // A lobby does not outlive its host's leaving: it is deleted with the player keys of all
        // its members.
        if (lobby.host_id == player_id) {
            Commands commands = {{"DEL", LobbyKey(*id)}, {"ZREM", kLobbiesKey, *id}};
            for (const auto& player : lobby.players) {
                commands.push_back({"DEL", PlayerKey(player)});
            }
            return commands;
        }
        if (!IsMember(lobby, player_id)) {
            return {};
        }
        std::erase(lobby.players, player_id);
        return {{"SET", LobbyKey(*id), EncodeLobby(lobby), "KEEPTTL", "XX"}};
    });
}

// Writes three entries in one transaction: the record, the lookup from identifier bytes to id, and
// the set member scored with its expiry time for CountAllocations. All get the same lifetime, and
// TouchAllocation has to renew them together.
void RedisStore::CreateAllocation(const AllocationRecord& allocation) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    const std::string& id = allocation.allocation_id;
    Transact(redis, AllocKey(id), [&](const std::optional<std::string>&) {
        return Commands{
            {"SET", AllocKey(id), EncodeAllocation(allocation), "PX", Ms(times_.allocation_ttl)},
            {"SET", BytesKey(allocation.allocation_id_bytes), id, "PX", Ms(times_.allocation_ttl)},
            {"ZADD", kAllocsKey, std::to_string(WallNowMs() + times_.allocation_ttl.count()), id}};
    });
}

std::optional<AllocationRecord> RedisStore::GetAllocation(const std::string& allocation_id) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    auto value = Get(redis, AllocKey(allocation_id));
    if (!value) {
        return std::nullopt;
    }
    return DecodeAllocation(*value);
}

// Two lookups, bytes to id and id to record. Either key may have expired, and both cases give
// nullopt.
std::optional<AllocationRecord> RedisStore::FindAllocationByIdBytes(const std::string& id_bytes) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    auto id = Get(redis, BytesKey(id_bytes));
    if (!id) {
        return std::nullopt;
    }
    auto value = Get(redis, AllocKey(*id));
    if (!value) {
        return std::nullopt;
    }
    return DecodeAllocation(*value);
}

std::optional<std::string> RedisStore::SetJoinCode(const std::string& allocation_id,
                                                   const std::string& proposed) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    std::optional<std::string> code;
    Transact(
        redis, AllocKey(allocation_id), [&](const std::optional<std::string>& value) -> Commands {
            if (!value) {
                code.reset();
                return {};
            }
            AllocationRecord allocation = DecodeAllocation(*value);
            // The first code stays: a later call gets the stored code back and its own proposal is
            // not used.
            if (!allocation.join_code.empty()) {
                code = allocation.join_code;
                return {};
            }
            // Asked here, before MULTI, because inside MULTI the answer would only be that the
            // command was queued. The throw passes through Transact, which drops the connection
            // and its watch.
            if (redis.Command({"EXISTS", CodeKey(proposed)}).integer != 0) {
                throw StoreError("join code taken");
            }
            // The code gets what is left of the allocation's life, not a full one, so it does not
            // outlast the record.
            long long left = redis.Command({"PTTL", AllocKey(allocation_id)}).integer;
            allocation.join_code = proposed;
            code = proposed;
            Commands commands = {
                {"SET", AllocKey(allocation_id), EncodeAllocation(allocation), "KEEPTTL", "XX"}};
            // A joined allocation takes no second client, so its code is recorded but gets no key
            // to join by.
            if (!allocation.Joined()) {
                // PTTL answers a negative number for a key that is gone or has no expiry, and SET
                // refuses a PX below 1, hence the floor of 1.
                commands.push_back({"SET", CodeKey(proposed), allocation_id, "PX",
                                    std::to_string(std::max(left, 1LL))});
            }
            return commands;
        });
    return code;
}

std::optional<AllocationRecord> RedisStore::JoinAllocation(
    const std::string& join_code, const std::string& client_id, const std::string& client_key,
    const std::string& client_connection_data) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // GETDEL reads and deletes in one step, so of two clients sending the same code only one gets
    // the id.
    RedisReply id = redis.Command({"GETDEL", CodeKey(join_code)});  // used up, whatever next
    if (id.IsNil()) {
        return std::nullopt;
    }
    std::optional<AllocationRecord> joined;
    Transact(redis, AllocKey(id.text), [&](const std::optional<std::string>& value) -> Commands {
        // Clears what an earlier attempt set, so a join whose EXEC failed is not reported if the
        // retry finds the allocation gone or joined.
        joined.reset();
        if (!value) {
            return {};
        }
        AllocationRecord allocation = DecodeAllocation(*value);
        if (allocation.Joined()) {
            return {};
        }
        allocation.client_id = client_id;
        allocation.client_key = client_key;
        allocation.client_connection_data = client_connection_data;
        joined = allocation;
        // The join keeps the allocation's remaining life; only TouchAllocation extends it.
        return {{"SET", AllocKey(id.text), EncodeAllocation(allocation), "KEEPTTL", "XX"}};
    });
    return joined;
}

void RedisStore::TouchAllocation(const std::string& allocation_id) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // The record is read first because it holds the identifier bytes and the join code that name
    // the other keys to renew.
    auto value = Get(redis, AllocKey(allocation_id));
    if (!value) {
        return;
    }
    AllocationRecord allocation = DecodeAllocation(*value);
    redis.Command({"PEXPIRE", AllocKey(allocation_id), Ms(times_.allocation_ttl)});
    redis.Command({"PEXPIRE", BytesKey(allocation.allocation_id_bytes), Ms(times_.allocation_ttl)});
    // Once a client has joined, the code has been used up and there is no key to renew.
    if (!allocation.join_code.empty() && !allocation.Joined()) {
        redis.Command({"PEXPIRE", CodeKey(allocation.join_code), Ms(times_.allocation_ttl)});
    }
    // XX only moves the score of an existing member, so an allocation deleted meanwhile is not
    // added to the count again.
    redis.Command({"ZADD", kAllocsKey, "XX",
                   std::to_string(WallNowMs() + times_.allocation_ttl.count()), allocation_id});
}

void RedisStore::DeleteAllocation(const std::string& allocation_id) {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // Read before the DEL below: without the record, the bytes key and the code key can no longer
    // be worked out.
    auto value = Get(redis, AllocKey(allocation_id));
    if (value) {
        AllocationRecord allocation = DecodeAllocation(*value);
        redis.Command({"DEL", BytesKey(allocation.allocation_id_bytes)});
        if (!allocation.join_code.empty()) {
            redis.Command({"DEL", CodeKey(allocation.join_code)});
        }
    }
    redis.Command({"DEL", AllocKey(allocation_id)});
    // Done even when the record was absent, since an expired allocation can still have its id in
    // the set.
    redis.Command({"ZREM", kAllocsKey, allocation_id});
}

std::size_t RedisStore::CountLobbies() {
    // The lobby set is scored by creation time, so expired ids cannot be cut off by score. Listing
    // checks each id against its record, at the cost of decoding every lobby.
    return ListLobbies().size();
}

std::size_t RedisStore::CountAllocations() {
    auto lease = pool_.Take();
    RedisConnection& redis = *lease;
    // The scores here are expiry times, so everything up to now has lapsed and is removed before
    // counting.
    redis.Command({"ZREMRANGEBYSCORE", kAllocsKey, "-inf", std::to_string(WallNowMs())});
    return static_cast<std::size_t>(redis.Command({"ZCARD", kAllocsKey}).integer);
}

}  // namespace talver::services
