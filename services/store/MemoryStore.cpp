/*
 * Keeps tokens, lobbies and allocations in hash maps, each record with an expiry time, beside
 * indexes that lead from an owner, player, raw id or join code back to the record. Public methods
 * work under the mutex; the private helpers expect it to be held and must not take it again.
 * Lobbies and allocations are mostly fetched through LiveLobby and LiveAllocation, which drop an
 * expired record on sight, and the methods that create records also sweep out expired ones. A
 * change to a lobby discards the cached list, which the next SharedLobbies call rebuilds.
 */
#include "services/store/MemoryStore.h"

#include <algorithm>
#include <limits>

namespace talver::services {
namespace {

// Steady time does not jump when the system clock is set, so a record's remaining life is
// unaffected by that.
std::int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kPurgeIntervalMs = 1000;

}  // namespace

MemoryStore::MemoryStore(StoreTimes times, std::function<std::int64_t()> now_ms)
    : times_(times), now_ms_(now_ms ? std::move(now_ms) : SteadyNowMs) {}

void MemoryStore::PutToken(const std::string& token, const std::string& player_id,
                           std::chrono::seconds ttl, const std::string& owner) {
    std::lock_guard lock(mutex_);
    PurgeExpired();
    // If the token is already stored, its old expiry pair and owner entry must go first, or they
    // would stay behind in the indexes.
    DropToken(token);
    auto& owned = tokens_of_owner_[owner];
    while (!owned.empty() && owned.size() >= std::max<std::size_t>(times_.tokens_per_owner, 1)) {
        DropToken(owned.front());  // pops it from `owned`
    }
    // The set is ordered by expiry, so its first entry is the token that would expire soonest, and
    // that one makes room. A configured maximum of 0 is treated as 1.
    while (!token_expiry_.empty() &&
           tokens_.size() >= std::max<std::size_t>(times_.max_tokens, 1)) {
        DropToken(token_expiry_.begin()->second);
    }
    std::int64_t expires = now_ms_() + ttl.count() * 1000;
    tokens_[token] = {player_id, owner, expires};
    token_expiry_.emplace(expires, token);
    tokens_of_owner_[owner].push_back(token);
}

std::optional<std::string> MemoryStore::PlayerForToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    auto found = tokens_.find(token);
    if (found == tokens_.end()) {
        return std::nullopt;
    }
    // A record whose expiry equals the current time already counts as expired, here and in the
    // sweep alike.
    if (found->second.expires_ms <= now_ms_()) {
        DropToken(token);
        return std::nullopt;
    }
    return found->second.player_id;
}

std::size_t MemoryStore::CountTokens() {
    std::lock_guard lock(mutex_);
    // Resetting the next sweep time forces a full sweep now, so that only live tokens are counted.
    next_purge_ms_ = 0;
    PurgeExpired();
    return tokens_.size();
}

void MemoryStore::DropToken(std::string token) {
    auto found = tokens_.find(token);
    if (found == tokens_.end()) {
        return;
    }
    // The index key needs the stored expiry, so the token's own record is erased last.
    token_expiry_.erase({found->second.expires_ms, token});
    auto owned = tokens_of_owner_.find(found->second.owner);
    if (owned != tokens_of_owner_.end()) {
        auto& list = owned->second;
        auto at = std::find(list.begin(), list.end(), token);
        if (at != list.end()) {
            list.erase(at);
        }
        // Empty lists are removed, or the map would keep an entry for every owner ever seen.
        if (list.empty()) {
            tokens_of_owner_.erase(owned);
        }
    }
    tokens_.erase(found);
}

LobbyRecord MemoryStore::CreateLobby(const LobbyRecord& lobby) {
    std::lock_guard lock(mutex_);
    PurgeExpired();
    // A player is in one lobby at a time, so the host first leaves its present one, which is
    // deleted if it hosts that too.
    LeaveLobby(lobby.host_id);
    LobbiesChanged();
    lobbies_[lobby.id] = {lobby, now_ms_() + times_.lobby_ttl.count()};
    // Only the host is indexed here, while RemoveLobby clears the index by walking the record's
    // players. The record must therefore arrive with the host in that list.
    lobby_of_player_[lobby.host_id] = lobby.id;
    return lobby;
}

LobbyResult MemoryStore::JoinLobby(const std::string& id, const std::string& player_id) {
    std::lock_guard lock(mutex_);
    LobbyRecord* lobby = LiveLobby(id);
    if (lobby == nullptr) {
        return {LobbyStatus::kNotFound, {}};
    }
    auto& players = lobby->players;
    // Membership is checked before free slots, so a member who joins again gets kOk even when the
    // lobby is full, and nothing changes.
    if (std::find(players.begin(), players.end(), player_id) != players.end()) {
        return {LobbyStatus::kOk, *lobby};
    }
    if (lobby->AvailableSlots() <= 0) {
        return {LobbyStatus::kFull, {}};
    }
    // Leaving comes after the checks, so that a join refused as not found or full keeps the player
    // in its present lobby.
    LeaveLobby(player_id);  // erases other lobbies only: `lobby` stays valid
    LobbiesChanged();
    lobby->players.push_back(player_id);
    lobby_of_player_[player_id] = id;
    return {LobbyStatus::kOk, *lobby};
}

std::optional<LobbyRecord> MemoryStore::GetLobby(const std::string& id) {
    std::lock_guard lock(mutex_);
    LobbyRecord* lobby = LiveLobby(id);
    if (lobby == nullptr) {
        return std::nullopt;
    }
    return *lobby;
}

LobbyResult MemoryStore::UpdateLobby(const std::string& id, const std::string& player_id,
                                     const std::map<std::string, LobbyEntry>& changes) {
    std::lock_guard lock(mutex_);
    LobbyRecord* lobby = LiveLobby(id);
    if (lobby == nullptr) {
        return {LobbyStatus::kNotFound, {}};
    }
    if (lobby->host_id != player_id) {
        return {LobbyStatus::kNotHost, {}};
    }
    // Changes are merged: keys not named keep their entries, and a named key has its whole entry
    // replaced, the member_only flag included.
    for (const auto& [key, entry] : changes) {
        lobby->data[key] = entry;
    }
    LobbiesChanged();
    return {LobbyStatus::kOk, *lobby};
}

LobbyStatus MemoryStore::DeleteLobby(const std::string& id, const std::string& player_id) {
    std::lock_guard lock(mutex_);
    LobbyRecord* lobby = LiveLobby(id);
    if (lobby == nullptr) {
        return LobbyStatus::kNotFound;
    }
    if (lobby->host_id != player_id) {
        return LobbyStatus::kNotHost;
    }
    RemoveLobby(id);
    return LobbyStatus::kOk;
}

LobbyStatus MemoryStore::HeartbeatLobby(const std::string& id, const std::string& player_id) {
    std::lock_guard lock(mutex_);
    LobbyRecord* lobby = LiveLobby(id);
    if (lobby == nullptr) {
        return LobbyStatus::kNotFound;
    }
    if (lobby->host_id != player_id) {
        return LobbyStatus::kNotHost;
    }
    // LiveLobby has just found this entry, so the subscript cannot create an empty one.
    lobbies_[id].expires_ms = now_ms_() + times_.lobby_ttl.count();
    LobbiesChanged();  // its expiry may have bounded the list's life
    return LobbyStatus::kOk;
}

std::vector<LobbyRecord> MemoryStore::ListLobbies() {
    // The copy is made after the mutex is released. The temporary shared pointer keeps the list
    // alive meanwhile, and a list once handed out is not modified.
    return *SharedLobbies();
}

std::shared_ptr<const std::vector<LobbyRecord>> MemoryStore::SharedLobbies() {
    std::lock_guard lock(mutex_);
    if (listed_ && now_ms_() < listed_until_ms_) {
        return listed_;
    }
    // The sweep is forced, because an expired lobby left in the map would otherwise enter the
    // list.
    next_purge_ms_ = 0;
    PurgeExpired();
    std::vector<LobbyRecord> result;
    result.reserve(lobbies_.size());
    for (const auto& [id, entry] : lobbies_) {
        result.push_back(entry.record);
    }
    // The hash map has no useful order; the id settles equal creation times, so that the order
    // does not vary between rebuilds.
    std::sort(result.begin(), result.end(), [](const LobbyRecord& a, const LobbyRecord& b) {
        return a.created_ms != b.created_ms ? a.created_ms < b.created_ms : a.id < b.id;
    });
    // The earliest expiry limits how long the list may be reused: lobbies expiring at 5000 and
    // 8000 keep it valid while the clock is below 5000. With no lobbies it lasts until one is
    // created.
    listed_until_ms_ = std::numeric_limits<std::int64_t>::max();
    for (const auto& [id, entry] : lobbies_) {
        listed_until_ms_ = std::min(listed_until_ms_, entry.expires_ms);
    }
    // Each rebuild makes a new vector, so callers still holding the previous list are not
    // disturbed.
    listed_ = std::make_shared<const std::vector<LobbyRecord>>(std::move(result));
    return listed_;
}

void MemoryStore::CreateAllocation(const AllocationRecord& allocation) {
    std::lock_guard lock(mutex_);
    PurgeExpired();
    allocations_[allocation.allocation_id] = {allocation,
                                              now_ms_() + times_.allocation_ttl.count()};
    // Only the raw id is indexed here; the join code index is filled by SetJoinCode.
    allocation_of_id_bytes_[allocation.allocation_id_bytes] = allocation.allocation_id;
}

std::optional<AllocationRecord> MemoryStore::GetAllocation(const std::string& allocation_id) {
    std::lock_guard lock(mutex_);
    AllocationRecord* allocation = LiveAllocation(allocation_id);
    if (allocation == nullptr) {
        return std::nullopt;
    }
    return *allocation;
}

std::optional<AllocationRecord> MemoryStore::FindAllocationByIdBytes(const std::string& id_bytes) {
    std::lock_guard lock(mutex_);
    auto found = allocation_of_id_bytes_.find(id_bytes);
    if (found == allocation_of_id_bytes_.end()) {
        return std::nullopt;
    }
    // For an expired allocation this also erases the index entry behind `found`, so `found` must
    // not be used afterwards.
    AllocationRecord* allocation = LiveAllocation(found->second);
    if (allocation == nullptr) {
        return std::nullopt;
    }
    return *allocation;
}

std::optional<std::string> MemoryStore::SetJoinCode(const std::string& allocation_id,
                                                    const std::string& proposed) {
    std::lock_guard lock(mutex_);
    AllocationRecord* allocation = LiveAllocation(allocation_id);
    if (allocation == nullptr) {
        return std::nullopt;
    }
    // The first code stored is kept: later calls return it and ignore `proposed`.
    if (allocation->join_code.empty()) {
        // A code leads to one allocation, so a code in use is refused instead of being pointed at
        // this one.
        if (allocation_of_join_code_.count(proposed) != 0) {
            throw StoreError("join code taken");
        }
        allocation->join_code = proposed;
        // An allocation that already has its client still gets a code to return, but the code is
        // not indexed and so admits nobody.
        if (!allocation->Joined()) {
            allocation_of_join_code_[proposed] = allocation_id;
        }
    }
    return allocation->join_code;
}

std::optional<AllocationRecord> MemoryStore::JoinAllocation(
    const std::string& join_code, const std::string& client_id, const std::string& client_key,
    const std::string& client_connection_data) {
    std::lock_guard lock(mutex_);
    auto found = allocation_of_join_code_.find(join_code);
    if (found == allocation_of_join_code_.end()) {
        return std::nullopt;
    }
    // Copied because erasing the index entry destroys the string it holds.
    std::string allocation_id = found->second;
    allocation_of_join_code_.erase(found);  // used up, whatever comes next
    AllocationRecord* allocation = LiveAllocation(allocation_id);
    if (allocation == nullptr || allocation->Joined()) {
        return std::nullopt;
    }
    allocation->client_id = client_id;
    allocation->client_key = client_key;
    allocation->client_connection_data = client_connection_data;
    return *allocation;
}

void MemoryStore::TouchAllocation(const std::string& allocation_id) {
    std::lock_guard lock(mutex_);
    // An allocation that has already expired is dropped by this lookup, not revived.
    if (LiveAllocation(allocation_id) != nullptr) {
        allocations_[allocation_id].expires_ms = now_ms_() + times_.allocation_ttl.count();
    }
}

void MemoryStore::DeleteAllocation(const std::string& allocation_id) {
    std::lock_guard lock(mutex_);
    auto found = allocations_.find(allocation_id);
    if (found == allocations_.end()) {
        return;
    }
    allocation_of_id_bytes_.erase(found->second.record.allocation_id_bytes);
    allocation_of_join_code_.erase(found->second.record.join_code);
    allocations_.erase(found);
}

std::size_t MemoryStore::CountLobbies() {
    std::lock_guard lock(mutex_);
    next_purge_ms_ = 0;
    PurgeExpired();
    return lobbies_.size();
}

std::size_t MemoryStore::CountAllocations() {
    std::lock_guard lock(mutex_);
    next_purge_ms_ = 0;
    PurgeExpired();
    return allocations_.size();
}

// The returned pointer survives insertions, since rehashing an unordered_map does not move its
// elements, but it ends with the lobby's removal. Callers use it only while they hold the mutex.
LobbyRecord* MemoryStore::LiveLobby(const std::string& id) {
    auto found = lobbies_.find(id);
    if (found == lobbies_.end()) {
        return nullptr;
    }
    if (found->second.expires_ms <= now_ms_()) {
        RemoveLobby(id);
        return nullptr;
    }
    return &found->second.record;
}

AllocationRecord* MemoryStore::LiveAllocation(const std::string& allocation_id) {
    auto found = allocations_.find(allocation_id);
    if (found == allocations_.end()) {
        return nullptr;
    }
    if (found->second.expires_ms <= now_ms_()) {
        // The index keys are read from the record, so both indexes are cleared before the record
        // goes.
        allocation_of_id_bytes_.erase(found->second.record.allocation_id_bytes);
        allocation_of_join_code_.erase(found->second.record.join_code);
        allocations_.erase(found);
        return nullptr;
    }
    return &found->second.record;
}

void MemoryStore::LeaveLobby(const std::string& player_id) {
    auto found = lobby_of_player_.find(player_id);
    if (found == lobby_of_player_.end()) {
        return;
    }
    // Copied because the erase below frees the string, while the id is still needed to find the
    // lobby.
    std::string id = found->second;
    lobby_of_player_.erase(found);
    auto lobby = lobbies_.find(id);
    if (lobby == lobbies_.end()) {
        return;
    }
    if (lobby->second.record.host_id == player_id) {
        RemoveLobby(id);
        return;
    }
    LobbiesChanged();
    auto& players = lobby->second.record.players;
    players.erase(std::remove(players.begin(), players.end(), player_id), players.end());
}

void MemoryStore::RemoveLobby(const std::string& id) {
    auto lobby = lobbies_.find(id);
    if (lobby == lobbies_.end()) {
        return;
    }
    for (const auto& player : lobby->second.record.players) {
        auto member = lobby_of_player_.find(player);
        // An index entry that names another lobby is left alone, so that removing this one cannot
        // detach a player from a different lobby.
        if (member != lobby_of_player_.end() && member->second == id) {
            lobby_of_player_.erase(member);
        }
    }
    lobbies_.erase(lobby);
    LobbiesChanged();
}

void MemoryStore::PurgeExpired() {
    std::int64_t now = now_ms_();
    // Lobbies and allocations are scanned in full, so sweeps are spaced out: one at 5000 lets the
    // next run from 6000 on.
    if (now < next_purge_ms_) {
        return;
    }
    next_purge_ms_ = now + kPurgeIntervalMs;
    // Expiry order lets the loop stop at the first live token without visiting the rest.
    while (!token_expiry_.empty() && token_expiry_.begin()->first <= now) {
        DropToken(token_expiry_.begin()->second);
    }
    // Ids are collected first, because removing a lobby during the loop would invalidate the
    // iterator in use.
    std::vector<std::string> gone;
    for (const auto& [id, entry] : lobbies_) {
        if (entry.expires_ms <= now) {
            gone.push_back(id);
        }
    }
    for (const auto& id : gone) {
        RemoveLobby(id);
    }
    gone.clear();
    for (const auto& [id, entry] : allocations_) {
        if (entry.expires_ms <= now) {
            gone.push_back(id);
        }
    }
    for (const auto& id : gone) {
        // The lookup reads the clock again; as long as time does not run backwards, the allocation
        // is still expired and gets erased.
        LiveAllocation(id);  // drops it with its indexes
    }
}

}  // namespace talver::services
