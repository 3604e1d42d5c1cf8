#pragma once
// The online services the lobby session talks to: anonymous sign-in, the lobby service and the
// relay service. Every operation is asynchronous: it returns at once and its reply arrives
// later on the main thread, from the frame loop, never inside the call itself. A reply carries
// either the result or a failure with a numeric code and a text. Replies of calls in flight are
// delivered even when the caller has lost interest; destroying the services drops them.
// Implementations: the HTTPS clients of the device, and ScriptedServices for headless tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talver {

// A failure reported by a service: its numeric code and its text.
struct ServiceError {
    // The code of a call whose token the services do not know (or that had none).
    static constexpr int UNAUTHORIZED = 401;
    int code = 0;
    std::string text;
};

// The reply to one call: a value, or the failure that prevented it.
template <typename T>
class ServiceResult {
  public:
    ServiceResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    ServiceResult(ServiceError error) : error_(std::move(error)) {}
    bool Ok() const { return value_.has_value(); }
    // The value; only when Ok().
    const T& Value() const { return *value_; }
    // The failure; only when !Ok().
    const ServiceError& Error() const { return error_; }

  private:
    std::optional<T> value_;
    ServiceError error_;
};

// The value of an operation that yields nothing but success.
struct ServiceDone {};

// Who may read a lobby data entry.
enum class LobbyVisibility { Public, Member };
// The indexed text slot a data entry is kept in, so that queries can filter on it.
enum class LobbyIndex { None, S1, S2, S3 };

struct LobbyDataEntry {
    std::string value;
    LobbyVisibility visibility = LobbyVisibility::Public;
    LobbyIndex index = LobbyIndex::None;
};

// A lobby as the lobby service returns it; member-only entries only to members.
struct LobbyRecord {
    std::string id;
    std::string name;
    int maxPlayers = 0;
    int availableSlots = 0;
    std::chrono::system_clock::time_point created;
    std::string hostId;  // the player who created it
    std::map<std::string, LobbyDataEntry> data;
};

// The fields a lobby query filters and orders on.
enum class LobbyField { AvailableSlots, Created, Name, S1, S2, S3 };
enum class LobbyCompare { Equal, NotEqual, Greater, GreaterOrEqual, Less, LessOrEqual };

struct LobbyFilter {
    LobbyField field = LobbyField::AvailableSlots;
    LobbyCompare compare = LobbyCompare::Greater;
    std::string value;  // numbers as decimal text
};

struct LobbyOrder {
    LobbyField field = LobbyField::Created;
    bool ascending = true;
};

struct LobbyQuery {
    int count = 5;                     // at most this many lobbies
    std::vector<LobbyFilter> filters;  // all must hold
    std::vector<LobbyOrder> order;     // first key first
};

struct LobbyCreate {
    std::string name;
    int maxPlayers = 2;
    std::map<std::string, LobbyDataEntry> data;
};

// One address of the relay, for one kind of connection ("dtls", "udp").
struct RelayEndpoint {
    std::string connectionType;
    std::string host;
    uint16_t port = 0;
};

// The host's reservation on the relay.
struct RelayAllocation {
    std::string allocationId;
    std::vector<RelayEndpoint> endpoints;
    std::vector<uint8_t> allocationIdBytes;
    std::vector<uint8_t> key;
    std::vector<uint8_t> connectionData;
};

// The client's place in the host's reservation.
struct JoinedAllocation {
    std::vector<RelayEndpoint> endpoints;
    std::vector<uint8_t> allocationIdBytes;
    std::vector<uint8_t> key;
    std::vector<uint8_t> connectionData;
    std::vector<uint8_t> hostConnectionData;
};

class ISessionServices {
  public:
    template <typename T>
    using Reply = std::function<void(const ServiceResult<T>&)>;

    virtual ~ISessionServices() = default;

    // Online services and authentication. SignInAnonymously yields this player's identifier.
    virtual void Initialize(Reply<ServiceDone> reply) = 0;
    virtual void SignInAnonymously(Reply<std::string> reply) = 0;

    // Lobby service; the signed-in player is the host of the lobbies it creates, and only the
    // host may update, heartbeat or delete one.
    virtual void CreateLobby(const LobbyCreate& lobby, Reply<LobbyRecord> reply) = 0;
    virtual void QueryLobbies(const LobbyQuery& query, Reply<std::vector<LobbyRecord>> reply) = 0;
    virtual void JoinLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) = 0;
    virtual void GetLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) = 0;
    // Replaces the named entries, leaving the others as they are.
    virtual void UpdateLobbyData(const std::string& lobbyId,
                                 const std::map<std::string, LobbyDataEntry>& data,
                                 Reply<LobbyRecord> reply) = 0;
    virtual void SendHeartbeat(const std::string& lobbyId, Reply<ServiceDone> reply) = 0;
    virtual void DeleteLobby(const std::string& lobbyId, Reply<ServiceDone> reply) = 0;

    // Relay service.
    virtual void CreateAllocation(int maxConnections, Reply<RelayAllocation> reply) = 0;
    virtual void GetJoinCode(const std::string& allocationId, Reply<std::string> reply) = 0;
    virtual void JoinAllocation(const std::string& joinCode, Reply<JoinedAllocation> reply) = 0;
};

}  // namespace talver
