/*
 * Turns the millisecond settings into the shared model's durations, and the delays it plans back
 * into whole milliseconds.
 */
#include "client/net/FaultInjector.h"

namespace talver {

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
    return settings;
}

FaultInjector::FaultInjector(FaultConfig config)
    : config_(config), model_(config.Settings(), config.seed) {}

std::vector<int> FaultInjector::Plan(std::span<uint8_t> datagram) {
    std::vector<int> delays;
    // The model works on the caller's bytes, so a flipped bit is in `datagram` itself afterwards.
    // A fraction of a millisecond is cut off: 2.9 ms becomes 2.
    for (const auto delay : model_.Plan(datagram)) {
        delays.push_back(
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
    }
    return delays;
}

}  // namespace talver
