#pragma once
// The counters /metrics shows, in the Prometheus text format (through prometheus-cpp). Safe to
// use from any thread: the API and the relay count into one Metrics.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace prometheus {
class Registry;
template <typename T>
class Family;
class Counter;
class Gauge;
class Histogram;
}  // namespace prometheus

namespace talver::services {

class Metrics {
  public:
    Metrics();
    ~Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    // Counts one API request answered on `route` (its pattern, "/v1/lobbies/{id}") with
    // `status`, served in `seconds`.
    void CountRequest(std::string_view route, int status, double seconds);
    // Counts `datagrams` relay datagrams of `bytes` bytes in all; `direction` is "in" or "out".
    void CountRelayDatagrams(std::string_view direction, std::size_t datagrams, std::size_t bytes);
    // Counts `count` refusals of `cause` at once (the relay hands over its counts in batches).
    void CountRefusals(std::string_view cause, std::size_t count);
    // Counts one refused request or datagram; `cause` is a short snake_case word
    // ("rate_limited", "bad_token", "body_too_large", "wrong_hmac", "replayed_bind", ...).
    void CountRefusal(std::string_view cause);
    // Sets how many relay sessions are bound now.
    void SetRelaySessions(std::size_t sessions);
    // Sets the gauge `name` (built with `help` on first use) to `value`: what the API, the HTTP
    // server and the store monitor report as it stands ("talver_tokens", ...).
    void SetGauge(std::string_view name, std::string_view help, double value);
    // Adds `count` to the counter `name` (built with `help` on first use).
    void CountCounter(std::string_view name, std::string_view help, double count);
    // Sets what Render calls first, to bring gauges up to date (may be empty). Not to be
    // changed while Render may run.
    void SetBeforeRender(std::function<void()> before);
    // Returns the Prometheus text of every metric, with the store's current `lobbies` and
    // `allocations` counts.
    std::string Render(std::size_t lobbies, std::size_t allocations);

  private:
    // The series of one route and status, looked up once (Family::Add builds and hashes its
    // labels on every call).
    struct RequestSeries {
        prometheus::Counter* count = nullptr;
        prometheus::Histogram* seconds = nullptr;
    };

    std::shared_ptr<prometheus::Registry> registry_;
    std::mutex mutex_;
    std::unordered_map<std::string, RequestSeries> request_series_;
    std::unordered_map<std::string, prometheus::Gauge*> gauges_;
    std::unordered_map<std::string, prometheus::Counter*> counters_;
    std::function<void()> before_render_;
    prometheus::Family<prometheus::Counter>* requests_;
    prometheus::Family<prometheus::Histogram>* request_seconds_;
    prometheus::Family<prometheus::Counter>* relay_datagrams_;
    prometheus::Family<prometheus::Counter>* relay_bytes_;
    prometheus::Family<prometheus::Counter>* refusals_;
    prometheus::Gauge* relay_sessions_;
    prometheus::Gauge* lobbies_;
    prometheus::Gauge* allocations_;
};

}  // namespace talver::services
