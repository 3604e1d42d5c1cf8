#include "client/net/FaultInjector.h"

namespace talver {

FaultInjector::FaultInjector(FaultConfig config) : config_(config), rng_(config.seed) {}

bool FaultInjector::Chance(double p) {
    return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p;
}

bool FaultInjector::Damage(std::span<uint8_t> datagram) {
    if (datagram.empty() || !Chance(config_.corrupt)) return false;
    const auto bit = std::uniform_int_distribution<size_t>(0, datagram.size() * 8 - 1)(rng_);
    datagram[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    ++damaged_;
    return true;
}

std::vector<int> FaultInjector::Plan() {
    ++planned_;
    if (!config_.Active()) return {0};
    if (Chance(config_.loss)) {
        ++lost_;
        return {};
    }
    const int copies = Chance(config_.duplicate) ? 2 : 1;
    duplicated_ += static_cast<uint64_t>(copies - 1);
    std::vector<int> delays;
    for (int k = 0; k < copies; ++k) {
        int delay = config_.delayMs;
        if (config_.jitterMs > 0)
            delay += std::uniform_int_distribution<int>(0, config_.jitterMs)(rng_);
        if (Chance(config_.reorder)) {
            delay += config_.reorderMs;
            ++reordered_;
        }
        delays.push_back(delay);
    }
    return delays;
}

}  // namespace talver
