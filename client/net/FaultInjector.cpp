/*
 * Translates between the program's whole milliseconds and the shared fault model's durations.
 * Settings converts the configuration on the way in, the model decides each datagram's fate, and
 * Milliseconds converts its plan on the way out.
 */
#include "client/net/FaultInjector.h"

namespace talver {

// The seed is not part of the result; the FaultInjector constructor hands it to the model
// separately.
net::FaultSettings FaultConfig::Settings() const {
    using std::chrono::milliseconds;
    net::FaultSettings settings;
    settings.loss = loss;
    settings.duplicate = duplicate;
    settings.reorder = reorder;
    settings.corrupt = corrupt;
    settings.delay = milliseconds(delayMs);
    settings.jitter = milliseconds(jitterMs);
    settings.reorder_delay = milliseconds(reorderMs);
    settings.outage_at = milliseconds(outageAtMs);
    settings.outage_for = milliseconds(outageMs);
    return settings;
}

FaultInjector::FaultInjector(FaultConfig config)
    : config_(config), model_(config.Settings(), config.seed) {}

// A flipped bit lands in the caller's own buffer, so the bytes to send are those left after this
// call.
std::vector<int> FaultInjector::Plan(std::span<uint8_t> datagram) {
    return Milliseconds(model_.Plan(datagram));
}

std::vector<int> FaultInjector::Plan(std::span<uint8_t> datagram, int64_t atMs) {
    return Milliseconds(model_.Plan(datagram, std::chrono::milliseconds(atMs)));
}

bool FaultInjector::CutsIncoming(int64_t atMs) {
    if (!model_.Settings().InOutage(std::chrono::milliseconds(atMs))) return false;
    model_.CutIncoming();
    return true;
}

// Fractions are cut off: 1.9 ms becomes 1. An empty plan stays empty, which callers read as a lost
// datagram.
std::vector<int> FaultInjector::Milliseconds(
    const std::vector<net::FaultSettings::Duration>& plan) {
    std::vector<int> delays;
    for (const auto delay : plan) {
        delays.push_back(
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
    }
    return delays;
}

}  // namespace talver
