#pragma once
// Brings the two devices together and starts the match once they are connected; reacts when
// the other device goes away. Two routes: a lobby on the lobby service, whose host reserves a
// relay allocation once a second player has joined and publishes its join code in the lobby,
// both devices then connecting through the relay (NetConnectionLobby.cpp); or a direct start on
// an address and port. Its timers, and its per-frame checks, run on the frame loop it is given:
// the device's real-time loop, which counts real time however the game clock is scaled or
// paused. Service replies come from the main thread's loop too.
//
// On the lobby route both devices read the match terms from the lobby record they hold: a
// continued match is dated by the lobby's name, a new one by the lobby's creation time plus 6
// hours, with the host's name from the lobby's name. The host starts its match as it hears of
// the connection; the client starts its own at its next per-frame check, and holds what the
// host sends meanwhile (a continued match's file, the first orders) until then.
//
// A direct start has no lobby record to read the match terms from. The host takes them from
// `direct`: a new match is dated by the told date or by the current time plus 6 hours, with the
// told host name or the player's own name; a continued match needs the told date of the saved
// file. It tells them to the client as the connection stands, before anything else; the client
// starts its match on them. What the client was told itself overrides the host's terms, and
// each difference is logged as an error, since the two files will then differ.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game/MatchTerms.h"
#include "core/platform/FrameLoop.h"
#include "core/session/ConnectionWatch.h"
#include "core/session/ISessionServices.h"
#include "core/session/RelayRecovery.h"
#include "core/session/ResumeKeyFile.h"

namespace talver {

class Game;
class INetworkLayer;
struct RelayServerData;
class ISettings;
class Log;

class NetConnection {
  public:
    // The current wall-clock time (the date of a new direct match is derived from it).
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Settings keys overriding the direct endpoint, and their defaults.
    static constexpr const char* DIRECT_ADDRESS_KEY = "DirectAddress";
    static constexpr const char* DIRECT_PORT_KEY = "DirectPort";
    static constexpr const char* DIRECT_ADDRESS = "127.0.0.1";
    static constexpr uint16_t DIRECT_PORT = 7777;

    // The terms of a direct match, told by the player or a script; on the client, overrides
    // of the host's terms.
    struct DirectTerms {
        std::optional<bool> isContinue;       // continue the saved match of `date`
        std::optional<std::string> date;      // "dd.MM.yyyy HH:mm:ss"; required to continue
        std::optional<std::string> hostName;  // a new match's host name; the own name if none
    };

    using PrintErrorHandler = std::function<void(const std::string&)>;
    using LobbyListHandler = std::function<void(const std::vector<LobbyRecord>&)>;
    using ClientJoinHandler = std::function<void()>;
    // A whole number from `low` to `high` inclusive (the number in a new lobby's name).
    using RandomInt = std::function<int(int low, int high)>;

    // Lobby data keys and values.
    static constexpr const char* KEY_PLAYER = "Player";
    static constexpr const char* KEY_VERSION = "Version";
    static constexpr const char* KEY_IS_CONTINUE = "IsContinue";
    static constexpr const char* KEY_RELAY_CODE = "RelayCode";
    static constexpr const char* PLAYER_RKKA = "РККА";
    static constexpr const char* PLAYER_GERMANY = "вермахт";
    static constexpr const char* RELAY_CONNECTION_TYPE = "dtls";
    static constexpr const char* LOST_TEXT = "Произошло отключение второго игрока.";
    static constexpr const char* LOBBY_RENEWED_TEXT =
        "Релей потерял место для партии, второй игрок не подключился. Лобби создано заново.";
    static constexpr const char* HOST_RELAY_FAILED =
        "Exception thrown when attempting to start Relay Server. Server not started. Exception: ";
    static constexpr const char* CLIENT_RELAY_FAILED =
        "Exception thrown when attempting to connect to Relay Server. Exception: ";

    // Subscribes to the layer's connection events; all references outlive the object.
    // `frames` is the real-time loop of the timers; `services` may be null: the lobby route
    // then reports that it has no services.
    NetConnection(Game& game, INetworkLayer& net, ISettings& settings, Log& log,
                  WallClock wallClock = std::chrono::system_clock::now, FrameLoop* frames = nullptr,
                  ISessionServices* services = nullptr, RandomInt randomInt = nullptr);
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Reports an error or a notice to the lobby screen; a report with none set is dropped.
    PrintErrorHandler delPrintError;
    // Each fetched lobby list, and the host's news that a second player has joined.
    LobbyListHandler delOnFetchLobbyList;
    ClientJoinHandler delOnClientJoin;
    DirectTerms direct;

    // Timer periods, fixed.
    const float delayHeartbeat = 15;
    const float delayRequestListLobbies = 2;
    const float delayJoinWaitLobby = 2;
    const int delayCancelWait = 1500;

    // Stores the three callbacks; empty ones detach.
    void SetDelegate(PrintErrorHandler printError, LobbyListHandler onFetch,
                     ClientJoinHandler onClientJoin);
    // Prepares once (services, sign-in, the query and the creation options), resets and starts
    // the lobby list; `done` runs when the list has started. Does nothing without services.
    void Open(std::function<void()> done = nullptr);
    // Stops every timer and shuts the networking layer down (queued messages first).
    void Reset();
    // Opens a new game as host on the lobby service; `done` gets the lobby's creation time plus
    // 6 hours as a date text. It never runs when no lobby record is held.
    void CreateLobby(bool isRKKA, std::function<void(const std::string&)> done = nullptr);
    // Opens a continued game, dated `dt`, as host.
    void CreateContinueLobby(std::chrono::system_clock::time_point dt, bool isRKKA);
    // Continues the saved match dated `dt` (`isRKKA`: the host plays the Red Army). An
    // unfinished relay match this device was in within the resume window (RelayRejoinChoice)
    // is taken up again in place, as host or client as the kept relay place says; when the
    // other device is not heard from within the rest of the window, or in any other case, it
    // opens a continued lobby as CreateContinueLobby.
    void ContinueSaved(std::chrono::system_clock::time_point dt, bool isRKKA);
    // Joins a listed lobby as the second player.
    void JoinLobby(const std::string& lobbyId);
    // Abandons the host's lobby (deleted on the service); `done` runs delayCancelWait ms after.
    void CancelWait(std::function<void()> done = nullptr);
    // The lobby this device created or joined, kept after the match has started.
    const std::optional<LobbyRecord>& WorkLobby() const { return workLobby_; }
    bool IsPrepared() const { return isPrepared_; }
    // The watch over the match's connection: drops and the resume window; none without a
    // frame loop.
    ConnectionWatch* Watch() { return watch_.get(); }
    const ConnectionWatch* Watch() const { return watch_.get(); }
    // The player gives up waiting for a dropped link: the match ends here as a disconnection
    // does (back to the lobby, the saved game listed), without the notice.
    void GiveUp();
    // Whether the lobby route can be taken at all: services and a frame loop were given.
    bool HasLobbyRoute() const { return frames_ != nullptr && services_ != nullptr; }
    // The query of the lobby list: at most 5 lobbies with a free place, oldest first.
    static LobbyQuery LobbyListQuery();
    // Starts as host on the direct endpoint with this device's side and starts the match at
    // once. Returns false (reported through delPrintError) when the endpoint setting is invalid
    // or the layer cannot start.
    bool DirectStartHost(bool isRKKA);
    // Starts as client on the direct endpoint with this device's side and waits for the host's
    // match terms to start the match; false as for DirectStartHost.
    bool DirectStartClient(bool isRKKA);
    // Goes back, on the relay route, into the match dated `date` that the other device still
    // waits in, after this program was killed: binds again with the relay place kept beside
    // the match file (RelayPlaceFile) and proves the match's key. As host it tells the terms of
    // the continued match and takes back only the client that proves the key; as client it
    // waits for the host's terms and file. False (reported) without the key or the place.
    bool RelayRejoin(bool asHost, bool isRKKA, const std::string& date);
    // Builds this device's match database (Game::PrepareDB) from the terms of the match: the
    // host's own, which it tells the client; the client waits for them.
    void StartMultiplayerPrepare(bool isHost);
    // The host's terms arriving at the client: the match starts on them and the overrides.
    // Terms that are malformed, or not awaited, are refused.
    void OnMatchTerms(const MatchTerms& told);
    // The host's resume key arriving at the client: kept beside the match file and proved
    // when this device connects again to continue the match. A key of another size is refused.
    void OnResumeKey(const std::vector<uint8_t>& key);
    // The search for the other device through the lobby while a relay match's link is down;
    // none without services.
    const RelayRecovery* Recovery() const { return recovery_.get(); }
    // Whether the client waits for the host's terms.
    bool AwaitsTerms() const { return awaitingTerms_; }
    // Connection events of the networking layer; `u` is the client identity concerned.
    void OnClientConnect(uint64_t u);
    void OnClientDisconnect(uint64_t u);

    // The direct endpoint from the settings; nullopt (reported) when the port is not a number
    // from 1 to 65535 or the address is empty.
    std::optional<std::pair<std::string, uint16_t>> DirectEndpoint();
    // `time` in the match date form, "dd.MM.yyyy HH:mm:ss", in local time.
    static std::string DateText(std::chrono::system_clock::time_point time);
    // The port in `text`; nullopt unless it is decimal digits only, from 1 to 65535.
    static std::optional<uint16_t> ParsePort(const std::string& text);

  private:
    struct Relay;  // what a relay start yields

    void PrintError(const std::string& text);
    // Ends the hold of incoming messages of the client's relay start: handled or dropped.
    void ReleaseHeld(bool deliver);
    bool HasServices();
    // The lobby route.
    void Prepare(std::function<void()> done);
    void RefreshLobbyList();
    // Signs in again after a failed sign-in or a token the services no longer know: after 1 s,
    // then after waits doubling up to 30 s, each failure told; one run at a time.
    void SignInAgain();
    // Whether a failed reply asks for a new sign-in; starts it then.
    bool NeedsSignIn(const ServiceError& error);
    void QueryLobbies();
    void Create(const std::string& name, const std::map<std::string, LobbyDataEntry>& data,
                std::function<void(const std::string&)> done);
    void HeartbeatLobby(const std::string& lobbyId);
    void JoinWait(const std::string& lobbyId);
    void QueryIsJoin(const std::string& lobbyId);
    void ConfigureRelayAndStartAsHost();
    void AllocRelayAndGetJoinCode(std::function<void(const ServiceResult<Relay>&)> done);
    void UpdateLobbyForSendCode(const std::string& joinCode);
    // The relay lost the allocation of a host still waiting in its lobby (it expired while
    // nobody was bound, or the relay restarted without its store): the second player who
    // joined never came, and the lobby, full with that player, is never listed again. The
    // host gives up that start and waits in a fresh lobby of the same terms; a new allocation
    // is reserved once a player joins it.
    void RenewLobbyOfLostAllocation();
    void ConfigureRelayAndStartAsConnectingPlayer();
    void JoinRelayServerFromJoinCode(std::function<void(const ServiceResult<Relay>&)> done);
    void PollRelayCode(std::function<void(const ServiceResult<Relay>&)> done);
    void BuildOptions();
    void StopTimers();
    void StopHostingTimers();
    void LobbyPrepare(bool isHost);
    // Wraps a reply so that it is dropped once this object is gone.
    template <typename F>
    auto Guarded(F f);
    bool DirectStart(bool asHost);
    // The host's terms from `direct`; nullopt (reported) when a continued match has no date.
    std::optional<MatchTerms> HostTerms();
    void Prepare(bool isHost, const MatchTerms& terms);
    // The host makes (or, continuing, reads) the match's key and tells it to the client.
    void HostResumeKey(const MatchTerms& terms);
    ResumeKeyFile ResumeKeys() const;
    // The relay match's key is known: the lobby search for a dropped link can run.
    void StartRecovery(bool isHost);
    // Dates the relay place file every few seconds while a match is watched, so that its time
    // tells when this device was last in the match.
    void KeepPlaceDated();
    void DatePlace();
    // The relay rejoin of ContinueSaved; false when the match is continued through a lobby.
    bool TryRejoinSaved(std::chrono::system_clock::time_point dt, bool isRKKA);
    // The wait of TryRejoinSaved is over: through a lobby unless the other device was heard.
    void EndRejoinWait(std::chrono::system_clock::time_point dt, bool isRKKA, bool asHost);
    void StopRecovery();
    // Keeps the relay place in use beside the match file; the terms name the file.
    void SaveRelayPlace();
    // The relay rejoin of RelayRejoin, on `place`; `asHost` with the side already set.
    bool StartRelayRejoin(bool asHost, const std::string& date,
                          std::optional<RelayServerData> place);
    // The direct host heard of a connection: the first one, or a client that started again in
    // the match, which gets the match's terms as a continued match and the host's file.
    void DirectHostConnected();
    // The direct client's host started again in the match: the client connects anew and
    // continues the match from the host's file. False when there is no match to continue.
    bool RejoinRestartedHost();

    Game& game_;
    INetworkLayer& net_;
    ISettings& settings_;
    Log& log_;
    WallClock wallClock_;
    FrameLoop* frames_;
    ISessionServices* services_;
    RandomInt randomInt_;
    bool awaitingTerms_ = false;
    std::optional<MatchTerms> hostTerms_;  // the direct host's terms of the match it plays
    std::optional<MatchTerms> usedTerms_;  // the direct client's terms of the match it plays
    bool directConnected_ = false;         // the direct host's first client has connected

    std::optional<LobbyRecord> workLobby_;
    LobbyQuery queryOptions_;
    std::map<std::string, LobbyDataEntry> createOptionsRKKA_, createOptionsGermany_;
    std::map<std::string, LobbyDataEntry> loadOptionsRKKA_, loadOptionsGermany_;
    bool isPrepared_ = false;
    FrameLoop::TimerId signInRetry_ = 0;  // the next sign-in attempt, while one waits
    int signInWaitS_ = 1;                 // the wait before it
    bool signingIn_ = false;              // an attempt's reply is awaited
    bool preparing_ = false;
    std::vector<std::function<void()>> afterPrepare_;
    FrameLoop::TimerId corLobbyList_ = 0;
    FrameLoop::TimerId corHeartbeat_ = 0;
    FrameLoop::TimerId corLobbyWait_ = 0;
    FrameLoop::TimerId rejoinWait_ = 0;   // the end of the wait for the other device's word
    FrameLoop::TimerId placeTouch_ = 0;   // dates the relay place while a relay match runs
    FrameLoop::TimerId clientCheck_ = 0;  // per frame: connected as client yet
    // Each start-up routine counts its runs; Reset moves the counts on, so that a routine's
    // late reply knows it was stopped.
    uint64_t hostStart_ = 0, clientStart_ = 0;
    // The relay code poll goes on after Reset; it owns its waits through this.
    int pollOwner_ = 0;
    std::unique_ptr<ConnectionWatch> watch_;
    std::unique_ptr<RelayRecovery> recovery_;
    std::vector<uint8_t> matchKey_;              // the match's resume key, once made or told
    std::string relayCode_;                      // the join code of the relay allocation in use
    std::optional<RelayServerData> relayPlace_;  // the relay place in use
    bool relayMatch_ = false;  // a relay match runs: a connection after the first is a return
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace talver
