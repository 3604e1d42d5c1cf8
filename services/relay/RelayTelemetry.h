#pragma once
// What the relay counted, handed to the metrics in batches and to the log once per cause and
// interval: the relay thread calls Update about once a second; each call adds what rose since
// the last one to the metrics, and writes one log line per refusal cause that rose, at most
// once per `log_interval` for each cause (the line says how many there were since its last).

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "net/relay/RelayNode.h"

namespace talver::services {

class Metrics;

class RelayTelemetry {
  public:
    // `metrics` and `log` (which may be null) outlive this object.
    RelayTelemetry(Metrics& metrics, std::ostream* log,
                   net::Duration log_interval = std::chrono::seconds(10));

    // Moves the node's counts into the metrics and logs refusals (see above).
    void Update(const net::RelayNode& node, net::TimePoint now);

    // Returns every refusal count of `node` by its metric cause name.
    static std::map<std::string, uint64_t> Refusals(const net::RelayNode& node);

  private:
    // Logs that the count of `event` (and `cause`) went to `count`, once per interval.
    void Log(const char* event, const std::string& cause, uint64_t count, net::TimePoint now);

    struct Logged {
        uint64_t count = 0;                  // the count when last logged
        std::optional<net::TimePoint> when;  // when last logged
    };

    Metrics& metrics_;
    std::ostream* log_;
    net::Duration log_interval_;
    std::map<std::string, uint64_t> counted_;  // refusals already in the metrics, by cause
    std::map<std::string, Logged> logged_;     // counts already in the log, by event/cause
    uint64_t replaced_ = 0;                    // sessions replaced already in the metrics
    uint64_t datagrams_in_ = 0, bytes_in_ = 0, datagrams_out_ = 0, bytes_out_ = 0;
};

}  // namespace talver::services
