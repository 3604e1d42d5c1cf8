#pragma once
// Brings the two devices together and starts the match once they are connected; reacts when
// the other device goes away. This part covers the direct start on an address and port; the
// lobby and relay session builds on the same StartMultiplayerPrepare and connection events.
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
#include <optional>
#include <string>

#include "core/game/MatchTerms.h"

namespace talver {

class Game;
class INetworkLayer;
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

    // Subscribes to the layer's connection events; all references outlive the object.
    NetConnection(Game& game, INetworkLayer& net, ISettings& settings, Log& log,
                  WallClock wallClock = std::chrono::system_clock::now);
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Reports an error or a notice to the lobby screen; a report with none set is dropped.
    std::function<void(const std::string&)> delPrintError;
    DirectTerms direct;

    // Stops every timer and shuts the networking layer down (queued messages first).
    void Reset();
    // Starts as host on the direct endpoint with this device's side and starts the match at
    // once. Returns false (reported through delPrintError) when the endpoint setting is invalid
    // or the layer cannot start.
    bool DirectStartHost(bool isRKKA);
    // Starts as client on the direct endpoint with this device's side and waits for the host's
    // match terms to start the match; false as for DirectStartHost.
    bool DirectStartClient(bool isRKKA);
    // Builds this device's match database (Game::PrepareDB) from the terms of the match: the
    // host's own, which it tells the client; the client waits for them.
    void StartMultiplayerPrepare(bool isHost);
    // The host's terms arriving at the client: the match starts on them and the overrides.
    // Terms that are malformed, or not awaited, are refused.
    void OnMatchTerms(const MatchTerms& told);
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
    void PrintError(const std::string& text);
    bool DirectStart(bool asHost);
    // The host's terms from `direct`; nullopt (reported) when a continued match has no date.
    std::optional<MatchTerms> HostTerms();
    void Prepare(bool isHost, const MatchTerms& terms);

    Game& game_;
    INetworkLayer& net_;
    ISettings& settings_;
    Log& log_;
    WallClock wallClock_;
    bool awaitingTerms_ = false;
};

}  // namespace talver
