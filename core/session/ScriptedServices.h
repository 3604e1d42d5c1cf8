#pragma once
// Lobby and relay services held in memory, for headless tests of the session. They behave as
// the real services do where the session relies on it (member-only entries, free places, only
// the host updating, heartbeating or deleting, join codes) and the test scripts the rest: how
// long a reply takes on the loop they are given (the device's real-time one), which calls fail with
// which code and text, and it reads back every call made. Several devices share one store to find
// each other's lobbies.

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/platform/FrameLoop.h"
#include "core/session/ISessionServices.h"

namespace talver {

class ScriptedServices : public ISessionServices {
  public:
    enum class Op {
        Initialize,
        SignIn,
        CreateLobby,
        QueryLobbies,
        JoinLobby,
        GetLobby,
        UpdateLobbyData,
        Heartbeat,
        DeleteLobby,
        CreateAllocation,
        GetJoinCode,
        JoinAllocation,
    };

    // One call as it was made: what, when (milliseconds of the services' loop) and on what (a lobby
    // identifier, an allocation, a join code; empty for the others).
    struct Call {
        Op op;
        double atMs;
        std::string subject;
    };

    // What the services hold, shared by every device's ScriptedServices.
    struct Store {
        std::vector<LobbyRecord> lobbies;  // in creation order, member-only entries included
        std::map<std::string, std::set<std::string>> members;  // lobby id -> player ids
        std::map<std::string, int> heartbeats;                 // lobby id -> heartbeats received
        std::map<std::string, RelayAllocation> allocations;    // by allocation id
        std::map<std::string, int> allocationSlots;            // allocation id -> free places
        std::map<std::string, std::string> joinCodes;          // join code -> allocation id
        std::vector<RelayEndpoint> relayEndpoints{{"udp", "127.0.0.1", 7778},
                                                  {"dtls", "127.0.0.1", 7779}};
        // Creation times are this plus the services' loop time of the creating device.
        std::chrono::system_clock::time_point epoch =
            std::chrono::system_clock::from_time_t(1680670987);  // 2023-04-05 05:03:07 UTC
        int nextId = 1;
    };

    // Replies are delivered through `frames`, the real-time loop of the device the services
    // serve; `store` is shared with other devices, a new one when null.
    explicit ScriptedServices(FrameLoop& frames, std::shared_ptr<Store> store = nullptr);
    ~ScriptedServices() override;
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;

    // How long every reply takes; 0 answers at the next frame.
    double replyDelayMs = 0;
    // The next `times` calls of `op` fail with `error`, without touching the store.
    void FailNext(Op op, ServiceError error, int times = 1);

    const std::shared_ptr<Store>& SharedStore() const { return store_; }
    // The identifier this device signed in as; empty before the sign-in reply.
    const std::string& PlayerId() const { return playerId_; }
    const std::vector<Call>& Calls() const { return calls_; }
    std::size_t Count(Op op) const;
    // Replies not delivered yet.
    std::size_t Pending() const { return pending_; }

    void Initialize(Reply<ServiceDone> reply) override;
    void SignInAnonymously(Reply<std::string> reply) override;
    void CreateLobby(const LobbyCreate& lobby, Reply<LobbyRecord> reply) override;
    void QueryLobbies(const LobbyQuery& query, Reply<std::vector<LobbyRecord>> reply) override;
    void JoinLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) override;
    void GetLobby(const std::string& lobbyId, Reply<LobbyRecord> reply) override;
    void UpdateLobbyData(const std::string& lobbyId,
                         const std::map<std::string, LobbyDataEntry>& data,
                         Reply<LobbyRecord> reply) override;
    void SendHeartbeat(const std::string& lobbyId, Reply<ServiceDone> reply) override;
    void DeleteLobby(const std::string& lobbyId, Reply<ServiceDone> reply) override;
    void CreateAllocation(int maxConnections, Reply<RelayAllocation> reply) override;
    void GetJoinCode(const std::string& allocationId, Reply<std::string> reply) override;
    void JoinAllocation(const std::string& joinCode, Reply<JoinedAllocation> reply) override;

  private:
    template <typename T, typename Compute>
    void Answer(Op op, const std::string& subject, Reply<T> reply, Compute compute);

    LobbyRecord* Find(const std::string& lobbyId);
    // The record as this player may see it.
    LobbyRecord AsSeen(const LobbyRecord& lobby) const;
    std::string NewId(const char* prefix);

    FrameLoop& frames_;
    std::shared_ptr<Store> store_;
    std::string playerId_;
    std::vector<Call> calls_;
    std::map<Op, std::deque<ServiceError>> failures_;
    std::size_t pending_ = 0;
};

}  // namespace talver
