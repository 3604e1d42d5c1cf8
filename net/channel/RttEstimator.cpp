/*
 * Turns round-trip samples into a retransmit timeout: AddSample folds each into a smoothed time
 * and a variation, Rto combines and clamps the two, and BackedOff doubles the result per expiry.
 */
#include "net/channel/RttEstimator.h"

#include <algorithm>

namespace talver::net {
namespace {

constexpr Duration kGranularity = std::chrono::milliseconds(1);

}  // namespace

RttEstimator::RttEstimator(Duration initial_rto, Duration min_rto, Duration max_rto)
    : initial_rto_(initial_rto), min_rto_(min_rto), max_rto_(max_rto) {}

void RttEstimator::AddSample(Duration rtt, Duration ack_delay) {
    if (rtt < Duration::zero()) rtt = Duration::zero();
    if (!has_sample_) {
        has_sample_ = true;
        min_rtt_ = rtt;
        latest_ = rtt;
        srtt_ = rtt;
        rttvar_ = rtt / 2;
        return;
    }
    min_rtt_ = std::min(min_rtt_, rtt);
    Duration adjusted = rtt;
    // A delay that would take the sample below the minimum is ignored: with min_rtt_ at 40 ms, a
    // 50 ms sample with a 20 ms delay stays 50.
    if (ack_delay > Duration::zero() && rtt - ack_delay >= min_rtt_) adjusted = rtt - ack_delay;
    latest_ = adjusted;
    const Duration deviation = srtt_ > adjusted ? srtt_ - adjusted : adjusted - srtt_;
    rttvar_ = (3 * rttvar_ + deviation) / 4;
    srtt_ = (7 * srtt_ + adjusted) / 8;
}

Duration RttEstimator::Rto() const {
    if (!has_sample_) return std::clamp(initial_rto_, min_rto_, max_rto_);
    return std::clamp(srtt_ + std::max(kGranularity, 4 * rttvar_), min_rto_, max_rto_);
}

Duration RttEstimator::BackedOff(unsigned backoffs) const {
    Duration rto = Rto();
    // Stopping at max_rto_ keeps a large count from overflowing the duration.
    for (unsigned k = 0; k < backoffs && rto < max_rto_; ++k) rto *= 2;
    return std::min(rto, max_rto_);
}

}  // namespace talver::net
