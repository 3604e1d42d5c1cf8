#pragma once
// Tracks the ack-eliciting packets in flight, takes acknowledgements, estimates the RTT,
// declares packets lost (enough later packets acknowledged, or 9/8 RTT older than an
// acknowledged one, as in RFC 9002) and runs the retransmit timer with exponential backoff.
// Before the retransmit timer, once the RTT is known, a tail probe fires when nothing was
// acknowledged for the smoothed RTT, four variations and the peer's ack delay (the retransmit
// timeout without its floor). It declares nothing lost and leaves the window alone: it only
// lets one packet out whose acknowledgement shows a loss at the tail of a flight to the
// detection above. One probe a flight: the next one waits for an acknowledgement.
// Packets declared lost are remembered for a while: when one is acknowledged after all, the
// loss was spurious (the link reordered), and the packet threshold grows to the reordering
// seen, so that a reordering link is not mistaken for a lossy one again.
// It decides nothing about content: the channel re-queues what a lost packet carried.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "net/channel/ChannelConfig.h"
#include "net/channel/ChannelWire.h"
#include "net/channel/CongestionWindow.h"
#include "net/channel/RttEstimator.h"
#include "net/channel/SegmentNumbers.h"

namespace talver::net {

// What one sent packet carried, kept until it is acknowledged or declared lost.
struct SentPacket {
    uint64_t number = 0;                 // packet number
    TimePoint sent{};                    // when it was handed out
    uint64_t bytes = 0;                  // datagram size
    SegmentNumbers segments;             // sequence numbers of the segments in it
    bool ping = false;                   // it carried a Ping
    bool close = false;                  // it carried a Close
    bool close_ack = false;              // it carried a CloseAck
    TimePoint declared_lost{};           // when it was declared lost
    uint64_t largest_acked_at_loss = 0;  // when declared lost: the largest number acknowledged
};

class LossRecovery {
  public:
    explicit LossRecovery(const ChannelConfig& config);

    // What an acknowledgement or a timer expiry settled.
    struct Outcome {
        std::vector<SentPacket> acked;  // packets now known received
        std::vector<SentPacket> lost;   // packets now declared lost
        bool probe = false;             // the tail probe or the retransmit timer fired:
                                        // send one packet even if the window is full
    };

    // Records an ack-eliciting packet as in flight.
    void OnSent(SentPacket packet);
    // Takes an acknowledgement received at `now`. Precondition: its largest number was sent
    // (the channel refuses the datagram otherwise). Returns the packets acknowledged and lost,
    // valid until the next OnAck or OnTimer (one outcome is reused, so that its lists keep
    // their storage from packet to packet).
    const Outcome& OnAck(const AckFrame& ack, TimePoint now);
    // Runs the loss and retransmit timers if due at `now`. Returns what they settled, valid
    // like OnAck's.
    const Outcome& OnTimer(TimePoint now);
    // Returns when OnTimer next has work, std::nullopt when nothing is in flight.
    std::optional<TimePoint> Deadline() const;

    // Returns whether a packet of `bytes` fits the congestion window.
    bool CanSend(uint64_t bytes) const { return window_.CanSend(in_flight_, bytes); }
    // Lowers the window ceiling to the peer's receive window.
    void SetMaxWindow(uint64_t bytes) { window_.SetMax(bytes); }
    // Returns whether any packet is in flight.
    bool AnyInFlight() const { return !sent_.empty(); }

    // Returns the RTT estimator.
    const RttEstimator& Rtt() const { return rtt_; }
    // Returns the bytes in flight.
    uint64_t BytesInFlight() const { return in_flight_; }
    // Returns the congestion window in bytes.
    uint64_t Window() const { return window_.Window(); }
    // Returns the number of retransmit timer expiries.
    uint64_t Timeouts() const { return timeouts_; }
    // Returns the number of tail probes fired.
    uint64_t TailProbes() const { return tail_probes_; }
    // Returns the number of packets declared lost and acknowledged afterwards.
    uint64_t SpuriousLosses() const { return spurious_; }
    // Returns how many later packets must be acknowledged before one is declared lost.
    uint64_t PacketThreshold() const { return packet_threshold_; }

  private:
    Outcome& Fresh();
    void DetectLost(TimePoint now, Outcome& out);
    using Packets = std::map<uint64_t, SentPacket>;
    void Declare(Packets::iterator it, TimePoint now, Outcome& out);
    // Takes the packet at `it` out of `from` and keeps its tree node for the next packet sent.
    // Returns the packet after it.
    Packets::iterator Recycle(Packets& from, Packets::iterator it);
    Duration LossDelay() const;
    std::optional<TimePoint> TailProbeTime() const;
    TimePoint RetransmitTime() const;

    Duration max_ack_delay_;   // the peer's longest ack delay
    RttEstimator rtt_;         // RTT and retransmit timeout
    CongestionWindow window_;  // bytes allowed in flight
    void TakeLate(const NumberRange& range, Outcome& out);

    Outcome outcome_;                        // what the last OnAck or OnTimer settled
    Packets sent_;                           // ack-eliciting packets in flight, by number
    Packets lost_;                           // recently declared lost, by number (bounded)
    std::vector<Packets::node_type> spare_;  // emptied tree nodes, reused by OnSent (bounded)
    uint64_t in_flight_ = 0;                 // bytes of sent_
    std::optional<uint64_t> largest_acked_;  // largest packet number acknowledged
    std::optional<TimePoint> loss_time_;     // when an unacked packet crosses the time threshold
    TimePoint last_sent_{};                  // when the newest packet in flight was sent
    unsigned backoff_ = 0;                   // consecutive retransmit timer expiries
    uint64_t timeouts_ = 0;                  // all retransmit timer expiries
    bool tail_probed_ = false;               // the tail probe fired since the last ack
    uint64_t tail_probes_ = 0;               // all tail probes fired
    uint64_t spurious_ = 0;                  // lost packets acknowledged afterwards
    uint64_t packet_threshold_ = 3;          // later packets acknowledged that make a loss
};

}  // namespace talver::net
