/*
 * Plans each datagram's fate from one seeded stream of draws. The timed Plan settles an outage and
 * passes the rest to the untimed one, which draws damage, loss and duplication, then jitter and
 * reordering for each copy. Keep that order: moving a draw changes the pattern a seed gives.
 */
#include "net/util/FaultModel.h"

#include <algorithm>
#include <limits>

namespace talver::net {

FaultModel::FaultModel(FaultSettings settings, uint64_t seed)
    : settings_(settings), rng_(static_cast<uint32_t>(seed ^ (seed >> 32))) {}

bool FaultModel::Chance(double p) {
    if (p <= 0) return false;
    if (p >= 1) return true;
    // With p = 0.25 the limit is 1073741824, a quarter of the 2^32 values a draw can take.
    return rng_.NextUInt32() < static_cast<uint64_t>(p * 4294967296.0);
}

std::vector<FaultSettings::Duration> FaultModel::Plan(std::span<uint8_t> datagram,
                                                      FaultSettings::Duration at) {
    if (!settings_.InOutage(at)) return Plan(datagram);
    ++planned_;
    ++cut_;
    return {};
}

std::vector<FaultSettings::Duration> FaultModel::Plan(std::span<uint8_t> datagram) {
    ++planned_;
    if (!datagram.empty() && Chance(settings_.corrupt)) {
        const size_t bits = datagram.size() * 8;
        const auto bit = bits > static_cast<size_t>(std::numeric_limits<int>::max())
                             ? static_cast<size_t>(rng_.NextUInt32()) % bits
                             : static_cast<size_t>(rng_.Next(static_cast<int>(bits)));
        // Bit 11, say, is mask 8 in byte 1.
        datagram[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ++damaged_;
    }
    if (Chance(settings_.loss)) {
        ++lost_;
        return {};
    }
    const int copies = Chance(settings_.duplicate) ? 2 : 1;
    duplicated_ += static_cast<uint64_t>(copies - 1);
    std::vector<FaultSettings::Duration> delays;
    for (int k = 0; k < copies; ++k) {
        FaultSettings::Duration delay = settings_.delay;
        if (settings_.jitter.count() > 0) {
            // The cap keeps most + 1 within int; the + 1 lets the full jitter be drawn.
            const auto most =
                std::min<int64_t>(settings_.jitter.count(), std::numeric_limits<int>::max() - 1);
            delay += FaultSettings::Duration(rng_.Next(static_cast<int>(most) + 1));
        }
        if (Chance(settings_.reorder)) {
            delay += settings_.reorder_delay;
            ++reordered_;
        }
        delays.push_back(delay);
    }
    return delays;
}

}  // namespace talver::net
