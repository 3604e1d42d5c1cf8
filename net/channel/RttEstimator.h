#pragma once
// Round-trip time estimate and retransmit timeout in the manner of RFC 6298: a smoothed RTT and
// its variation from unambiguous samples, RTO = SRTT + max(granularity, 4 * RTTVAR), clamped.
// Samples are unambiguous because packet numbers are never reused.

#include "net/channel/ChannelConfig.h"

namespace talver::net {

class RttEstimator {
  public:
    // Starts with no sample; the timeout is `initial_rto` until the first one.
    RttEstimator(Duration initial_rto, Duration min_rto, Duration max_rto);

    // Adds a sample: `rtt` measured from send to acknowledgement, of which the peer reports
    // having held the acknowledgement for `ack_delay`. The delay is subtracted when that leaves
    // at least the smallest RTT seen.
    void AddSample(Duration rtt, Duration ack_delay);

    // Returns whether any sample arrived.
    bool HasSample() const { return has_sample_; }
    // Returns the smoothed RTT (0 before the first sample).
    Duration Smoothed() const { return srtt_; }
    // Returns the RTT variation.
    Duration Variation() const { return rttvar_; }
    // Returns the most recent sample (0 before the first).
    Duration Latest() const { return latest_; }
    // Returns the retransmit timeout without backoff, within [min_rto, max_rto].
    Duration Rto() const;
    // Returns the timeout after `backoffs` consecutive expiries: Rto() doubled each time, at
    // most max_rto.
    Duration BackedOff(unsigned backoffs) const;

  private:
    Duration initial_rto_;     // timeout before the first sample
    Duration min_rto_;         // lower clamp of the timeout
    Duration max_rto_;         // upper clamp of the timeout, backoff included
    bool has_sample_ = false;  // set by the first AddSample
    Duration srtt_{};          // smoothed round-trip time
    Duration rttvar_{};        // round-trip time variation
    Duration latest_{};        // last sample, after the ack delay adjustment
    Duration min_rtt_{};       // smallest sample seen
};

}  // namespace talver::net
