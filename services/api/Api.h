#pragma once
// The JSON API of talver-services: routes a request to its handler after the checks every
// request passes (body limit, rate limit per address, token, rate limit per token), answers
// every refusal as {"error": {"message", "code"}}, counts it in the metrics and logs one line
// per request (never a token or a key; refusals of a flood once per cause and interval).

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "services/api/KeyedRateLimiter.h"
#include "services/api/LobbyRoutes.h"
#include "services/api/RelayRoutes.h"
#include "services/config/ServicesConfig.h"
#include "services/http/HttpExchange.h"

namespace talver::services {

class Metrics;
class Store;
class StoreHealth;

struct ApiSettings {
    ServicesConfig config;  // limits and expiry times
    RelayNode relay;        // the relay node new allocations are served by
};

class Api {
  public:
    // `store`, `metrics`, `log` and `health` (when given: /healthz fails while the store is
    // down) must outlive the Api.
    Api(const ApiSettings& settings, Store& store, Metrics& metrics, std::ostream& log,
        const StoreHealth* health = nullptr);

    // Returns the answer to `request`. Never throws. Safe from several threads at once.
    HttpResponse Handle(const HttpRequest& request);
    // Counts a connection refused or cut before a request (`cause` as the HTTP server names
    // it) and logs it, once per cause and interval. Safe from several threads at once.
    void RefuseConnection(const char* cause, const std::string& address);

  private:
    struct Route {
        std::string method;                // HTTP method
        std::vector<std::string> pattern;  // path segments, "{id}" matching any one
        std::string label;                 // the pattern as text, for logs and metrics
        bool needs_token = true;           // needs Authorization: Bearer TOKEN
        HttpResponse (Api::*handler)(const ApiCall&);
    };

    // Returns the answer; throws ApiError for a refusal. Sets `label` to the route's label.
    HttpResponse Dispatch(const HttpRequest& request, std::string& label, std::string& player);
    // Returns the token of the request's Authorization header, nullopt when it is not a
    // Bearer token of at most 256 characters.
    static std::optional<std::string> BearerToken(const HttpRequest& request);
    // Returns the player the request's token signs in; throws ApiError 401 otherwise.
    std::string Authenticate(const HttpRequest& request);
    // Returns whether a refusal of `cause` is logged now; otherwise counts it held back. When
    // it is, `held_back` is how many were left out since the last one. log_mutex_ held.
    bool TakeLogTurn(const std::string& cause, std::uint64_t& held_back);
    void LogRequest(const HttpRequest& request, const std::string& label, int status,
                    double seconds, const std::string& player, const std::string& cause);

    HttpResponse SignIn(const ApiCall& call);
    HttpResponse Health(const ApiCall& call);
    HttpResponse MetricsText(const ApiCall& call);
    HttpResponse CreateLobby(const ApiCall& call) { return lobbies_.Create(call); }
    HttpResponse QueryLobbies(const ApiCall& call) { return lobbies_.Query(call); }
    HttpResponse JoinLobby(const ApiCall& call) { return lobbies_.Join(call); }
    HttpResponse GetLobby(const ApiCall& call) { return lobbies_.Get(call); }
    HttpResponse UpdateLobby(const ApiCall& call) { return lobbies_.Update(call); }
    HttpResponse DeleteLobby(const ApiCall& call) { return lobbies_.Delete(call); }
    HttpResponse HeartbeatLobby(const ApiCall& call) { return lobbies_.Heartbeat(call); }
    HttpResponse Allocate(const ApiCall& call) { return relay_.Allocate(call); }
    HttpResponse JoinCode(const ApiCall& call) { return relay_.JoinCode(call); }
    HttpResponse JoinRelay(const ApiCall& call) { return relay_.Join(call); }

    ApiSettings settings_;
    Store& store_;
    Metrics& metrics_;
    std::ostream& log_;
    const StoreHealth* health_;
    LobbyRoutes lobbies_;
    RelayRoutes relay_;
    KeyedRateLimiter per_address_;
    KeyedRateLimiter per_token_;
    std::vector<Route> routes_;
    std::mutex log_mutex_;
    // Refusal lines held back, by cause: when the cause was last logged and how many since.
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::uint64_t>>
        quiet_causes_;
};

}  // namespace talver::services
