/*
 * Plays the lobby and relay back end out of a plain in-memory store, answering through a frame
 * loop instead of a network. Each service method wraps its rules in a lambda and hands it to
 * Answer, which runs it when the reply falls due, so checks and changes happen at reply time and
 * in reply order. The lambdas share the store and the player id that sign-in sets; creating,
 * querying, joining or reading a lobby and creating an allocation fail until that id exists.
 * Queries go through Holds, KeyOf and Compare, which filter and sort records by one kind of key,
 * and lobby records pass through AsSeen where the caller may not be a member.
 */
#include "core/session/ScriptedServices.h"

#include <algorithm>

namespace talver {

namespace {

const ServiceError kNotSignedIn{401, "Not signed in"};
const ServiceError kNotHost{403, "Only the host of the lobby may do this"};
const ServiceError kNoLobby{404, "Lobby not found"};
const ServiceError kNoAllocation{404, "Allocation not found"};
const ServiceError kLobbyFull{409, "Lobby is full"};
const ServiceError kAllocationFull{409, "Allocation is full"};

// The value a query compares: numbers as numbers, texts as texts.
struct Key {
    bool number;
    long long n;
    std::string text;
};

// Turns the chosen field into a comparable key. For S1 to S3 it scans the data for the first entry
// with that index, in iteration order, so if two entries share an index the later one is ignored.
// A lobby without such an entry yields empty text, which sorts before any other text.
Key KeyOf(const LobbyRecord& lobby, LobbyField field) {
    auto indexed = [&lobby](LobbyIndex index) {
        for (const auto& [key, entry] : lobby.data) {
            if (entry.index == index) return Key{false, 0, entry.value};
        }
        return Key{false, 0, ""};
    };
    switch (field) {
        case LobbyField::AvailableSlots:
            return {true, lobby.availableSlots, ""};
        case LobbyField::Created:
            return {true,
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        lobby.created.time_since_epoch())
                        .count(),
                    ""};
        case LobbyField::Name:
            return {false, 0, lobby.name};
        case LobbyField::S1:
            return indexed(LobbyIndex::S1);
        case LobbyField::S2:
            return indexed(LobbyIndex::S2);
        case LobbyField::S3:
            return indexed(LobbyIndex::S3);
    }
    return {false, 0, ""};
}

// -1, 0 or 1 as `a` sorts before, with or after `b`.
int Compare(const Key& a, const Key& b) {
    // Only the kind of `a` is looked at, so both keys must come from the same field or be built to
    // match, as Holds does.
    if (a.number) return a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
    // Texts compare character by character, so "10" sorts before "9"; numeric order needs a number
    // key.
    return a.text.compare(b.text) < 0 ? -1 : a.text == b.text ? 0 : 1;
}

// Tests one filter by giving its text the same kind as the lobby's key and reading the sign of
// Compare. With 3 free places and the filter AvailableSlots Greater "0", Compare(3, 0) gives 1 and
// the filter holds.
bool Holds(const LobbyRecord& lobby, const LobbyFilter& filter) {
    const Key key = KeyOf(lobby, filter.field);
    Key value{key.number, 0, filter.value};
    if (key.number) {
        try {
            // stoll throws on text that doesn't start with a number or is out of range. Such a
            // filter matches no lobby, not even with NotEqual.
            value.n = std::stoll(filter.value);
        } catch (const std::exception&) {
            return false;
        }
    }
    const int c = Compare(key, value);
    switch (filter.compare) {
        case LobbyCompare::Equal:
            return c == 0;
        case LobbyCompare::NotEqual:
            return c != 0;
        case LobbyCompare::Greater:
            return c > 0;
        case LobbyCompare::GreaterOrEqual:
            return c >= 0;
        case LobbyCompare::Less:
            return c < 0;
        case LobbyCompare::LessOrEqual:
            return c <= 0;
    }
    return false;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

ScriptedServices::ScriptedServices(FrameLoop& frames, std::shared_ptr<Store> store)
    : frames_(frames), store_(store ? std::move(store) : std::make_shared<Store>()) {}

ScriptedServices::~ScriptedServices() {
    // Waiting replies capture `this` and were queued with it as their owner, so they have to leave
    // the loop before the object goes. The loop is held by reference and must outlive this object.
    frames_.CancelAll(this);
}

// Failures queue up per operation and are used in order: two of error A followed by one of error B
// make the next three calls fail with A, A, B. A count of zero or less adds nothing.
void ScriptedServices::FailNext(Op op, ServiceError error, int times) {
    for (int i = 0; i < times; ++i) failures_[op].push_back(error);
}

std::size_t ScriptedServices::Count(Op op) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; }));
}

// Records the call and answers it after the reply delay: with the scripted failure if one is
// due, else with what `compute` makes of the store at that time.
template <typename T, typename Compute>
void ScriptedServices::Answer(Op op, const std::string& subject, Reply<T> reply, Compute compute) {
    // Recorded at once, before the outcome is known, so failing and unanswered calls count too.
    calls_.push_back({op, frames_.NowMs(), subject});
    std::optional<ServiceError> failure;
    auto& queue = failures_[op];
    if (!queue.empty()) {
        // The failure is taken when the call is made, not when it is answered, so a FailNext
        // issued later leaves calls already waiting untouched.
        failure = queue.front();
        queue.pop_front();
    }
    ++pending_;
    // The lambda outlives the caller's arguments, which is why the service methods capture theirs
    // by value. The delay is read here, so changing it later affects new calls only.
    frames_.After(this, replyDelayMs, [this, failure, reply = std::move(reply), compute] {
        // Lowered before the reply runs, so a reply that reads Pending() doesn't find itself
        // counted.
        --pending_;
        // With a scripted failure `compute` is never called, which is what leaves the store
        // unchanged. Without one it runs even if the caller passed no reply.
        const ServiceResult<T> result = failure ? ServiceResult<T>(*failure) : compute();
        if (reply) reply(result);
    });
}

// One counter in the shared store serves all prefixes, so numbers are unique across devices and
// kinds: in a fresh store, a sign-in followed by a new lobby gives "player-1" and "lobby-2".
std::string ScriptedServices::NewId(const char* prefix) {
    return prefix + std::to_string(store_->nextId++);
}

// The pointer leads into the store's vector, and adding or erasing a lobby may invalidate it. Use
// it within one reply and don't keep it.
LobbyRecord* ScriptedServices::Find(const std::string& lobbyId) {
    for (LobbyRecord& lobby : store_->lobbies) {
        if (lobby.id == lobbyId) return &lobby;
    }
    return nullptr;
}

LobbyRecord ScriptedServices::AsSeen(const LobbyRecord& lobby) const {
    // Members get the full record. The lookup adds an empty member set for an id that has none,
    // which this const method can do because the store is reached through a pointer.
    if (store_->members[lobby.id].count(playerId_)) return lobby;
    // Trimmed on a copy, so the stored record keeps its hidden entries for the members.
    LobbyRecord seen = lobby;
    std::erase_if(seen.data, [](const auto& entry) {
        return entry.second.visibility != LobbyVisibility::Public;
    });
    return seen;
}

void ScriptedServices::Initialize(Reply<ServiceDone> reply) {
    Answer<ServiceDone>(Op::Initialize, "", std::move(reply), [] { return ServiceDone{}; });
}

void ScriptedServices::SignInAnonymously(Reply<std::string> reply) {
    Answer<std::string>(Op::SignIn, "", std::move(reply), [this] {
        // Signing in again returns the same id. The id is set when the reply falls due, so a
        // failed sign-in leaves it as it was.
        if (playerId_.empty()) playerId_ = NewId("player-");
        return playerId_;
    });
}

void ScriptedServices::CreateLobby(const LobbyCreate& create, Reply<LobbyRecord> reply) {
    Answer<LobbyRecord>(Op::CreateLobby, create.name, std::move(reply),
                        [this, create]() -> ServiceResult<LobbyRecord> {
                            // Checked at reply time: a call made while sign-in is still waiting
                            // succeeds if that reply lands first.
                            if (playerId_.empty()) return kNotSignedIn;
                            LobbyRecord lobby;
                            lobby.id = NewId("lobby-");
                            lobby.name = create.name;
                            lobby.maxPlayers = create.maxPlayers;
                            // The host takes a place itself: a lobby for 4 starts with 3 free.
                            lobby.availableSlots = create.maxPlayers - 1;
                            // Uses the loop time of the reply, not of the call, cut to whole
                            // milliseconds: 1500.7 becomes 1500 after the epoch.
                            lobby.created =
                                store_->epoch +
                                std::chrono::milliseconds(static_cast<long long>(frames_.NowMs()));
                            lobby.hostId = playerId_;
                            lobby.data = create.data;
                            store_->lobbies.push_back(lobby);
                            // Makes the host a member, so AsSeen shows it the full record and a
                            // later JoinLobby costs it no place.
                            store_->members[lobby.id].insert(playerId_);
                            return lobby;
                        });
}

void ScriptedServices::QueryLobbies(const LobbyQuery& query,
                                    Reply<std::vector<LobbyRecord>> reply) {
    Answer<std::vector<LobbyRecord>>(
        Op::QueryLobbies, "", std::move(reply),
        [this, query]() -> ServiceResult<std::vector<LobbyRecord>> {
            if (playerId_.empty()) return kNotSignedIn;
            std::vector<LobbyRecord> found;
            for (const LobbyRecord& lobby : store_->lobbies) {
                // All filters must hold; a query without filters matches every lobby.
                if (std::all_of(query.filters.begin(), query.filters.end(),
                                [&lobby](const LobbyFilter& f) { return Holds(lobby, f); }))
                    found.push_back(AsSeen(lobby));
            }
            // The first order field that differs decides. Ties keep creation order, because the
            // sort is stable and the lobbies were gathered in that order.
            std::stable_sort(found.begin(), found.end(), [&query](const auto& a, const auto& b) {
                for (const LobbyOrder& o : query.order) {
                    const int c = Compare(KeyOf(a, o.field), KeyOf(b, o.field));
                    if (c != 0) return o.ascending ? c < 0 : c > 0;
                }
                // Equal records must compare as false, or the sort's ordering requirement is
                // broken.
                return false;
            });
            // Cut after sorting, so the best-ranked lobbies remain. A negative count is treated as
            // 0 and gives an empty list.
            if (found.size() > static_cast<std::size_t>(std::max(query.count, 0)))
                found.resize(static_cast<std::size_t>(std::max(query.count, 0)));
            return found;
        });
}

void ScriptedServices::JoinLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) {
    Answer<LobbyRecord>(Op::JoinLobby, lobbyId, std::move(reply),
                        [this, lobbyId]() -> ServiceResult<LobbyRecord> {
                            if (playerId_.empty()) return kNotSignedIn;
                            LobbyRecord* lobby = Find(lobbyId);
                            if (!lobby) return kNoLobby;
                            auto& members = store_->members[lobbyId];
                            // A member who joins again gets the record without using a second
                            // place, even when the lobby is full.
                            if (!members.count(playerId_)) {
                                if (lobby->availableSlots <= 0) return kLobbyFull;
                                members.insert(playerId_);
                                --lobby->availableSlots;
                            }
                            return AsSeen(*lobby);
                        });
}

void ScriptedServices::GetLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) {
    Answer<LobbyRecord>(Op::GetLobby, lobbyId, std::move(reply),
                        [this, lobbyId]() -> ServiceResult<LobbyRecord> {
                            if (playerId_.empty()) return kNotSignedIn;
                            const LobbyRecord* lobby = Find(lobbyId);
                            if (!lobby) return kNoLobby;
                            return AsSeen(*lobby);
                        });
}

void ScriptedServices::UpdateLobbyData(const std::string& lobbyId,
                                       const std::map<std::string, LobbyDataEntry>& data,
                                       Reply<LobbyRecord> reply) {
    Answer<LobbyRecord>(Op::UpdateLobbyData, lobbyId, std::move(reply),
                        [this, lobbyId, data]() -> ServiceResult<LobbyRecord> {
                            LobbyRecord* lobby = Find(lobbyId);
                            if (!lobby) return kNoLobby;
                            // A device that hasn't signed in ends here with 403 rather than 401,
                            // since CreateLobby never stores an empty host id.
                            if (lobby->hostId != playerId_) return kNotHost;
                            // Merges by key: given entries are added or replaced, and the others
                            // stay. Nothing is removed this way.
                            for (const auto& [key, entry] : data) lobby->data[key] = entry;
                            return *lobby;
                        });
}

void ScriptedServices::SendHeartbeat(const std::string& lobbyId, Reply<ServiceDone> reply) {
    Answer<ServiceDone>(Op::Heartbeat, lobbyId, std::move(reply),
                        [this, lobbyId]() -> ServiceResult<ServiceDone> {
                            const LobbyRecord* lobby = Find(lobbyId);
                            if (!lobby) return kNoLobby;
                            if (lobby->hostId != playerId_) return kNotHost;
                            // Counts accepted heartbeats, starting from 0 for a new id, whereas
                            // Count(Op::Heartbeat) also includes refused and unanswered ones.
                            ++store_->heartbeats[lobbyId];
                            return ServiceDone{};
                        });
}

void ScriptedServices::DeleteLobby(const std::string& lobbyId, Reply<ServiceDone> reply) {
    Answer<ServiceDone>(Op::DeleteLobby, lobbyId, std::move(reply),
                        [this, lobbyId]() -> ServiceResult<ServiceDone> {
                            const LobbyRecord* lobby = Find(lobbyId);
                            if (!lobby) return kNoLobby;
                            if (lobby->hostId != playerId_) return kNotHost;
                            // `lobby` points into this vector and must not be used after the
                            // erase, so the host check comes first.
                            std::erase_if(store_->lobbies,
                                          [&lobbyId](const auto& l) { return l.id == lobbyId; });
                            store_->members.erase(lobbyId);
                            return ServiceDone{};
                        });
}

void ScriptedServices::CreateAllocation(int maxConnections, Reply<RelayAllocation> reply) {
    Answer<RelayAllocation>(Op::CreateAllocation, "", std::move(reply),
                            [this, maxConnections]() -> ServiceResult<RelayAllocation> {
                                if (playerId_.empty()) return kNotSignedIn;
                                RelayAllocation a;
                                a.allocationId = NewId("alloc-");
                                a.endpoints = store_->relayEndpoints;
                                a.allocationIdBytes = Bytes(a.allocationId);
                                a.key = Bytes("key-" + a.allocationId);
                                a.connectionData = Bytes("host-" + a.allocationId);
                                store_->allocations[a.allocationId] = a;
                                // Creating takes one of the places: with maxConnections 4, three
                                // JoinAllocation calls succeed and the fourth reports a full
                                // allocation.
                                store_->allocationSlots[a.allocationId] = maxConnections - 1;
                                return a;
                            });
}

void ScriptedServices::GetJoinCode(const std::string& allocationId, Reply<std::string> reply) {
    Answer<std::string>(Op::GetJoinCode, allocationId, std::move(reply),
                        [this, allocationId]() -> ServiceResult<std::string> {
                            if (!store_->allocations.count(allocationId)) return kNoAllocation;
                            // The map is keyed by code, so finding an allocation's code takes a
                            // scan. Asking again returns the existing code instead of making a
                            // second one.
                            for (const auto& [code, id] : store_->joinCodes) {
                                if (id == allocationId) return code;
                            }
                            const std::string code = NewId("CODE");
                            store_->joinCodes[code] = allocationId;
                            return code;
                        });
}

void ScriptedServices::JoinAllocation(const std::string& joinCode, Reply<JoinedAllocation> reply) {
    Answer<JoinedAllocation>(Op::JoinAllocation, joinCode, std::move(reply),
                             [this, joinCode]() -> ServiceResult<JoinedAllocation> {
                                 const auto code = store_->joinCodes.find(joinCode);
                                 if (code == store_->joinCodes.end()) return kNoAllocation;
                                 // A reference, so the decrement below changes the stored count.
                                 // Joins aren't tracked by player: each successful call uses a
                                 // place, even from the same device.
                                 int& slots = store_->allocationSlots[code->second];
                                 if (slots <= 0) return kAllocationFull;
                                 --slots;
                                 const RelayAllocation& a = store_->allocations.at(code->second);
                                 // The empty prefix yields just the next shared number, so every
                                 // join gets its own client text.
                                 const std::string client = "client-" + NewId("");
                                 // The client text fills both the joiner's id and its own
                                 // connection data, while the endpoints, the key and the last
                                 // field, the host's connection data, come from the allocation.
                                 return JoinedAllocation{a.endpoints, Bytes(client), a.key,
                                                         Bytes(client), a.connectionData};
                             });
}

}  // namespace talver
