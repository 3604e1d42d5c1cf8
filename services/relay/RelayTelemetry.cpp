/*
 * Turns the running totals a relay node keeps into increments for the shared Metrics and into
 * occasional JSON log lines. Refusals gathers the protocol, DTLS and listener counts into one map
 * by cause, and Update compares that map with what it handed over before. Metrics and log keep
 * separate baselines, because the metrics take each rise at once while the log may hold it back
 * for an interval. Update and Log change these baselines without a lock, so calls to Update must
 * not overlap.
 */
#include "services/relay/RelayTelemetry.h"

#include <sstream>

#include "services/metrics/Metrics.h"

namespace talver::services {
namespace {

// Returns the metric cause name of a relay protocol refusal.
std::string CauseOf(net::RelayRefusal reason) {
    switch (reason) {
        case net::RelayRefusal::BadProof:
            return "wrong_hmac";
        case net::RelayRefusal::StaleNonce:
            return "replayed_bind";
        case net::RelayRefusal::Occupied:
            return "third_party";
        default:
            return std::string("relay_") + net::RelayRefusalName(reason);
    }
}

}  // namespace

RelayTelemetry::RelayTelemetry(Metrics& metrics, std::ostream* log, net::Duration log_interval)
    : metrics_(metrics), log_(log), log_interval_(log_interval) {}

std::map<std::string, uint64_t> RelayTelemetry::Refusals(const net::RelayNode& node) {
    std::map<std::string, uint64_t> causes;
    const auto& relay = node.Relay().Counters();
    // Starts at 1, so refused[0] reaches neither the metrics nor the log.
    for (size_t i = 1; i < net::kRelayRefusalCount; ++i) {
        causes[CauseOf(static_cast<net::RelayRefusal>(i))] += relay.refused[i];
    }
    const auto& dtls = node.Dtls().Stats();
    const auto& listener = node.Dtls().ListenerStats();
    causes["relay_dtls_record"] = dtls.refused_records;
    causes["relay_session_limit"] = dtls.refused_sessions;
    causes["relay_address_limit"] = dtls.refused_per_ip;
    causes["relay_handshake_limit"] = dtls.refused_handshakes;
    causes["relay_handshake_failed"] = dtls.handshake_failures;
    causes["relay_handshake_timeout"] = dtls.handshake_timeouts;
    causes["relay_bad_cookie"] = listener.bad_cookie;
    causes["relay_not_a_hello"] = listener.ignored;
    causes["relay_amplification"] = listener.suppressed;
    // A cookie-verified hello from an address with a session: a replayed hello, or a device
    // that restarted there (which replaces its session once the new handshake completes).
    causes["relay_hello_while_bound"] = dtls.replacements_begun;
    return causes;
}

void RelayTelemetry::Update(const net::RelayNode& node, net::TimePoint now) {
    const auto& dtls = node.Dtls().Stats();
    // The totals are unsigned, so the difference is taken only after a rise; the baselines below
    // move on either way.
    if (dtls.datagrams_in > datagrams_in_) {
        metrics_.CountRelayDatagrams("in", dtls.datagrams_in - datagrams_in_,
                                     dtls.bytes_in - bytes_in_);
    }
    if (dtls.datagrams_out > datagrams_out_) {
        metrics_.CountRelayDatagrams("out", dtls.datagrams_out - datagrams_out_,
                                     dtls.bytes_out - bytes_out_);
    }
    datagrams_in_ = dtls.datagrams_in, bytes_in_ = dtls.bytes_in;
    datagrams_out_ = dtls.datagrams_out, bytes_out_ = dtls.bytes_out;
    metrics_.SetRelaySessions(node.Dtls().Sessions());
    metrics_.SetGauge("talver_relay_handshakes", "Relay DTLS handshakes in progress",
                      static_cast<double>(node.Dtls().Handshakes()));

    for (const auto& [cause, count] : Refusals(node)) {
        // A cause seen for the first time starts at 0, so its whole count goes in. Going from 5 to
        // 8 adds 3.
        uint64_t& counted = counted_[cause];
        if (count > counted) metrics_.CountRefusals(cause, count - counted);
        counted = count;
        // Called even when nothing rose since the last Update: a rise held back by the interval is
        // still waiting to be logged.
        Log("relay_refused", cause, count, now);
    }
    const uint64_t replaced = dtls.sessions_replaced;
    if (replaced > replaced_) {
        metrics_.CountCounter("talver_relay_sessions_replaced_total",
                              "Relay sessions replaced by a new handshake from their address",
                              replaced - replaced_);
        replaced_ = replaced;
    }
    Log("relay_session_replaced", "", replaced, now);
}

void RelayTelemetry::Log(const char* event, const std::string& cause, uint64_t count,
                         net::TimePoint now) {
    // Event and cause together form the key, so each pair has its own interval; an empty cause
    // leaves just "relay_session_replaced/".
    Logged& logged = logged_[std::string(event) + "/" + cause];
    // A count of 0 matches a fresh entry and writes nothing, while a first rise is logged at once.
    // With a 10 s interval, 5 logged at 0 s and 8 reached at 3 s stay silent; if the count is 9 at
    // 10 s, the line says count 4, total 9.
    if (count == logged.count || (logged.when && now < *logged.when + log_interval_)) {
        return;
    }
    if (log_) {
        std::ostringstream line;
        line << "{\"event\":\"" << event << "\"";
        if (!cause.empty()) line << ",\"cause\":\"" << cause << "\"";
        line << ",\"count\":" << count - logged.count << ",\"total\":" << count << "}\n";
        *log_ << line.str() << std::flush;
    }
    // Moves on even without a log stream, and only here, so that held-back rises add up in the
    // next line.
    logged = {count, now};
}

}  // namespace talver::services
