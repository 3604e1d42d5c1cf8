/*
 * Answers HTTP requests from a route table built once in the constructor. Handle runs Dispatch,
 * which finds the route, applies the checks and calls the handler; Handle then turns whatever was
 * thrown into an error reply, and counts and logs the outcome. Rate limits are counted in the
 * store when it shares them and is up, otherwise in this process. Connections refused before a
 * request enter through RefuseConnection, which shares the log mutex and the per-cause quiet
 * record with LogRequest.
 */
#include "services/api/Api.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

#include "services/api/ApiError.h"
#include "services/api/JsonWire.h"
#include "services/api/RandomIds.h"
#include "services/metrics/Metrics.h"
#include "services/store/Store.h"
#include "services/store/StoreHealth.h"

namespace talver::services {
namespace {

using nlohmann::json;

constexpr auto kQuietInterval = std::chrono::seconds(10);
// Longest "{id}" segment accepted; a longer one fits no pattern, so the path counts as unknown.
constexpr std::size_t kMaxPathSegment = 128;

// Cuts a path at its slashes, starting after the leading one. Empty segments are kept:
// "/v1/lobbies/" gives "v1", "lobbies" and "", so it does not match "/v1/lobbies".
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Compares segment by segment and collects the "{id}" values in order. Use `params` only after
// true: on false it may hold an earlier match's values or part of this one's.
bool Matches(const std::vector<std::string>& pattern, const std::vector<std::string>& parts,
             std::vector<std::string>& params) {
    if (pattern.size() != parts.size()) {
        return false;
    }
    params.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{id}") {
            if (parts[i].empty() || parts[i].size() > kMaxPathSegment) {
                return false;
            }
            params.push_back(parts[i]);
        } else if (pattern[i] != parts[i]) {
            return false;
        }
    }
    return true;
}

// Refusals that a flood repeats: logged once per cause and interval.
bool IsFloodable(int status) {
    return status == 400 || status == 401 || status == 405 || status == 413 || status == 429 ||
           status == 431;
}

// Appends `number` as the log has always shown it (as printf's %g would).
void AppendNumber(std::string& out, double number) {
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 6);
    out.append(digits, end.ptr);
}

// Returns `text` quoted and escaped. With the replace handler, bytes that are not valid UTF-8
// become the replacement character; the default handler would throw on them.
std::string JsonText(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Api::Api(const ApiSettings& settings, Store& store, Metrics& metrics, std::ostream& log,
         const StoreHealth* health)
    : settings_(settings),
      store_(store),
      metrics_(metrics),
      log_(log),
      health_(health),
      lobbies_(store),
      relay_(store, settings.relay),
      per_address_(settings.config.rate_per_address),
      per_token_(settings.config.rate_per_token) {
    // Patterns go through the same Split as request paths, so the two compare segment by segment.
    // The table does not change after construction, which lets Dispatch read it from several
    // threads without a lock.
    auto route = [this](const char* method, const std::string& label, bool needs_token,
                        HttpResponse (Api::*handler)(const ApiCall&)) {
        routes_.push_back({method, Split(label), label, needs_token, handler});
    };
    route("POST", "/v1/auth/anonymous", false, &Api::SignIn);
    route("GET", "/healthz", false, &Api::Health);
    route("GET", "/metrics", false, &Api::MetricsText);
    route("POST", "/v1/lobbies", true, &Api::CreateLobby);
    route("POST", "/v1/lobbies/query", true, &Api::QueryLobbies);
    route("POST", "/v1/lobbies/{id}/join", true, &Api::JoinLobby);
    route("GET", "/v1/lobbies/{id}", true, &Api::GetLobby);
    route("PATCH", "/v1/lobbies/{id}", true, &Api::UpdateLobby);
    route("DELETE", "/v1/lobbies/{id}", true, &Api::DeleteLobby);
    route("POST", "/v1/lobbies/{id}/heartbeat", true, &Api::HeartbeatLobby);
    route("POST", "/v1/relay/allocations", true, &Api::Allocate);
    route("GET", "/v1/relay/allocations/{id}/joincode", true, &Api::JoinCode);
    route("POST", "/v1/relay/join", true, &Api::JoinRelay);
}

// `label` and `player` are filled in by Dispatch as it goes, so a request refused halfway is still
// logged with the route and player found by then.
HttpResponse Api::Handle(const HttpRequest& request) {
    auto start = std::chrono::steady_clock::now();
    std::string label = "unmatched";
    std::string player;
    std::string cause;
    HttpResponse answer;
    try {
        answer = Dispatch(request, label, player);
    } catch (const ApiError& error) {
        cause = error.Cause();
        answer = ErrorReply(error.Status(), error.what());
    } catch (const StoreError& error) {
        // Only an ApiError's own text reaches the client; here and below a fixed message keeps
        // internal details out of the answer.
        cause = "store_unavailable";
        answer = ErrorReply(503, "the store is unavailable");
    } catch (const std::exception& error) {
        cause = "internal_error";
        answer = ErrorReply(500, "internal error");
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An empty cause means nothing was thrown. Health returns its 503 instead of throwing it, so
    // that is counted as a request but not as a refusal.
    if (!cause.empty()) {
        metrics_.CountRefusal(cause);
    }
    metrics_.CountRequest(label, answer.status, seconds);
    LogRequest(request, label, answer.status, seconds, player, cause);
    return answer;
}

HttpResponse Api::Dispatch(const HttpRequest& request, std::string& label, std::string& player) {
    std::string path = request.target.substr(0, request.target.find('?'));
    auto parts = Split(path.empty() ? "/" : path);
    std::vector<std::string> params;
    const Route* found = nullptr;
    bool path_known = false;
    // The route is looked up before any check so that refusals carry its label too. PATCH
    // /v1/lobbies/query first fits the POST query route, which sets the label, then goes on to
    // PATCH /v1/lobbies/{id}, which replaces it and is served.
    for (const auto& route : routes_) {
        if (Matches(route.pattern, parts, params)) {
            if (!path_known || route.method == request.method) {
                label = route.label;  // the first pattern that fits, or the one served
            }
            path_known = true;
            if (route.method == request.method) {
                found = &route;
                break;
            }
        }
    }
    // These three checks come before the counting, so such requests use up no rate allowance and
    // cost no trip to the store.
    if (request.malformed) {
        throw ApiError(400, "malformed_http", "the request is not well-formed HTTP");
    }
    if (request.headers_too_large) {
        throw ApiError(431, "headers_too_large", "the request's headers are too large");
    }
    if (request.body_too_large) {
        throw ApiError(
            413, "body_too_large",
            "the body is over " + std::to_string(settings_.config.body_limit) + " bytes");
    }
    // The routes a balancer and a scraper call are counted here only: they must answer
    // whatever the store does.
    const bool shared =
        found == nullptr || (found->handler != &Api::Health && found->handler != &Api::MetricsText);
    // Set only when the store did the counting. While it is empty, the address and player checks
    // below fall back to this process's own limiters.
    std::optional<RequestCount> counted;
    if (shared && store_.SharesRateLimits() && (health_ == nullptr || health_->Up())) {
        try {
            const bool token = found != nullptr && found->needs_token;
            // One call counts the address and, for a route that needs a token, may also give the
            // token's player, which saves the lookup in Authenticate.
            counted = store_.CountRequest(request.remote_address,
                                          token ? BearerToken(request).value_or("") : "");
        } catch (const StoreError&) {
            // counted here instead, until the store is back
        }
    }
    // The limit itself still passes: with a rate of 20, a count of 20 is allowed and 21 refused.
    const bool address_allowed =
        counted ? static_cast<double>(counted->address) <= settings_.config.rate_per_address
                : per_address_.Allow(request.remote_address);
    if (!address_allowed) {
        throw ApiError(429, "rate_limited_address", "too many requests from this address");
    }
    // Checked after the address limit, so requests for unknown paths count against the address as
    // well.
    if (found == nullptr) {
        if (path_known) {
            throw ApiError(405, "bad_method", request.method + " is not served here");
        }
        throw ApiError(404, "unknown_route", "no such route");
    }
    if (found->needs_token) {
        const bool known = counted && counted->player;
        // Without a player from the store's count, Authenticate looks the token up or throws the
        // 401 that fits. `player` is set before the limit check so that a 429 is logged with it.
        player = known ? *counted->player : Authenticate(request);
        const bool player_allowed =
            known ? static_cast<double>(counted->player_requests) <= settings_.config.rate_per_token
                  : per_token_.Allow(player);
        if (!player_allowed) {
            throw ApiError(429, "rate_limited_token", "too many requests with this token");
        }
    }
    // The route's own parameters: matched again, since `params` may hold a later pattern's.
    Matches(found->pattern, parts, params);
    ApiCall call{request, std::move(params), player};
    return (this->*(found->handler))(call);
}

std::optional<std::string> Api::BearerToken(const HttpRequest& request) {
    const std::string prefix = "Bearer ";
    // rfind from position 0 tests for the prefix at the start only. With its 7 characters, the
    // longest header accepted is 263.
    if (request.authorization.rfind(prefix, 0) != 0 ||
        request.authorization.size() > prefix.size() + 256) {
        return std::nullopt;
    }
    return request.authorization.substr(prefix.size());
}

// A missing header has its own cause, while a malformed token and an unknown one get the same
// answer.
std::string Api::Authenticate(const HttpRequest& request) {
    if (request.authorization.empty()) {
        throw ApiError(401, "no_token", "Authorization: Bearer TOKEN is needed");
    }
    auto token = BearerToken(request);
    if (!token) {
        throw ApiError(401, "bad_token", "the token is not valid");
    }
    auto player = store_.PlayerForToken(*token);
    if (!player) {
        throw ApiError(401, "bad_token", "the token is not valid");
    }
    return *player;
}

HttpResponse Api::SignIn(const ApiCall& call) {
    std::string token = RandomHex(32);
    std::string player = RandomHex(12);
    std::chrono::seconds ttl(settings_.config.token_expiry_s);
    // Stored before the reply is built: if this throws, the client gets an error and never sees a
    // token the store does not hold.
    store_.PutToken(token, player, ttl, call.request.remote_address);
    return JsonReply(200, {{"token", token}, {"playerId", player}, {"expiresIn", ttl.count()}});
}

HttpResponse Api::Health(const ApiCall&) {
    // Without a StoreHealth the answer is always ok.
    if (health_ != nullptr && !health_->Up()) {
        return {503, "text/plain", "store unreachable\n"};
    }
    return {200, "text/plain", "ok\n"};
}

HttpResponse Api::MetricsText(const ApiCall&) {
    std::size_t lobbies = 0;
    std::size_t allocations = 0;
    // The calls run in order, so a failure leaves the later values out: if CountAllocations
    // throws, the lobby count is kept, allocations stay 0 and the token gauge is not set.
    try {
        lobbies = store_.CountLobbies();
        allocations = store_.CountAllocations();
        metrics_.SetGauge("talver_tokens", "Sign-in tokens held in the store",
                          static_cast<double>(store_.CountTokens()));
    } catch (const StoreError&) {
        metrics_.CountRefusal("store_unavailable");  // the counters are still worth reading
    }
    return {200, "text/plain; version=0.0.4; charset=utf-8", metrics_.Render(lobbies, allocations)};
}

// The metric counts every refusal, including those whose log line is held back. `cause` is written
// unescaped, so it must be text that needs no JSON escaping.
void Api::RefuseConnection(const char* cause, const std::string& address) {
    metrics_.CountRefusal(cause);
    std::uint64_t held_back = 0;
    {
        // Held for the quiet record only; the line is formatted unlocked and the mutex taken again
        // to write it.
        std::lock_guard lock(log_mutex_);
        if (!TakeLogTurn(cause, held_back)) {
            return;
        }
    }
    std::ostringstream line;
    line << "{\"event\":\"connection_refused\",\"cause\":\"" << cause
         << "\",\"addr\":" << JsonText(address);
    if (held_back > 0) {
        line << ",\"heldBack\":" << held_back;
    }
    line << "}\n";
    std::lock_guard lock(log_mutex_);
    log_ << line.str() << std::flush;
}

bool Api::TakeLogTurn(const std::string& cause, std::uint64_t& held_back) {
    auto steady = std::chrono::steady_clock::now();
    // A cause seen for the first time is logged at once. For refusals at 0, 3, 7 and 12 seconds,
    // the first is logged, the next two are counted, and the one at 12 is logged with 2 held back.
    auto [it, fresh] = quiet_causes_.try_emplace(cause, steady, 0);
    if (!fresh && steady - it->second.first < kQuietInterval) {
        ++it->second.second;
        return false;
    }
    held_back = it->second.second;
    // The interval restarts at a logged line only; refusals held back do not extend it.
    it->second = {steady, 0};
    return true;
}

void Api::LogRequest(const HttpRequest& request, const std::string& label, int status,
                     double seconds, const std::string& player, const std::string& cause) {
    auto now = std::chrono::system_clock::now();
    // Held until the line is written, since TakeLogTurn needs it and lines from several threads
    // must not mix.
    std::lock_guard lock(log_mutex_);
    std::uint64_t held_back = 0;
    // Other refusals, such as a 404 or 503, skip TakeLogTurn and are logged each time.
    if (!cause.empty() && IsFloodable(status) && !TakeLogTurn(cause, held_back)) {
        return;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    std::string line;  // written in one piece: the log stream may be unbuffered
    line.reserve(256);
    line += "{\"ts\":\"";
    line += IsoTimeMs(ms.count());
    line += "\",\"method\":";
    // The method and address are escaped because they come with the request; the label is a
    // route's own text or "unmatched".
    AppendJsonString(line, request.method);
    line += ",\"route\":\"";
    line += label;
    line += "\",\"status\":";
    line += std::to_string(status);
    line += ",\"ms\":";
    // Cuts to hundredths of a millisecond: 0.0123456 s becomes 1234, then 12.34.
    AppendNumber(line, static_cast<double>(static_cast<long>(seconds * 1e5)) / 100.0);
    line += ",\"addr\":";
    AppendJsonString(line, request.remote_address);
    if (!player.empty()) {
        line += ",\"player\":\"";
        line += player;
        line += '"';
    }
    if (!cause.empty()) {
        line += ",\"cause\":\"";
        line += cause;
        line += '"';
    }
    if (held_back > 0) {
        line += ",\"heldBack\":";
        line += std::to_string(held_back);
    }
    line += "}\n";
    log_.write(line.data(), static_cast<std::streamsize>(line.size()));
    log_.flush();
}

}  // namespace talver::services
