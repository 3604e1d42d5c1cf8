#pragma once
// How many bytes may be in flight: slow start, then additive increase, and a multiplicative
// decrease once per loss episode (NewReno in outline, with a gentler 0.7 decrease as in CUBIC).
// The window never exceeds `max_bytes` (the peer's receive window) nor drops below `min_bytes`.
// When every loss of the current episode turns out spurious (the packets were only reordered),
// the decrease is undone.

#include <cstdint>

#include "net/channel/ChannelConfig.h"

namespace talver::net {

class CongestionWindow {
  public:
    // `datagram` is the full datagram size; the window starts at `initial_bytes`.
    CongestionWindow(uint64_t datagram, uint64_t initial_bytes, uint64_t min_bytes,
                     uint64_t max_bytes);

    // Returns whether a packet of `bytes` may be sent with `in_flight` bytes outstanding.
    bool CanSend(uint64_t in_flight, uint64_t bytes) const { return in_flight + bytes <= window_; }
    // Grows the window for `bytes` newly acknowledged from a packet sent at `sent`.
    void OnAcked(uint64_t bytes, TimePoint sent);
    // Shrinks the window for a packet sent at `sent` declared lost at `now`; losses of packets
    // sent before the current episode began do not shrink it again.
    void OnLost(TimePoint sent, TimePoint now);
    // Takes back a loss declared at `declared`: the packet was acknowledged after all. Undoes
    // the current episode's decrease once all its losses are taken back.
    void OnSpurious(TimePoint declared);
    // Collapses the window to its floor after a retransmit timeout.
    void OnTimeout(TimePoint now);
    // Lowers the ceiling (the peer announced a smaller receive window).
    void SetMax(uint64_t max_bytes);

    // Returns the current window in bytes.
    uint64_t Window() const { return window_; }

  private:
    uint64_t datagram_;              // one full datagram, the unit of growth
    uint64_t window_;                // bytes allowed in flight
    uint64_t threshold_;             // slow start ends at this window
    uint64_t min_;                   // window floor
    uint64_t max_;                   // window ceiling
    uint64_t growth_ = 0;            // bytes acknowledged toward the next additive step
    bool in_episode_ = false;        // a loss episode began at episode_start_
    bool undoable_ = false;          // the episode was started by a loss, not by a timeout
    uint64_t episode_losses_ = 0;    // losses declared in the current episode
    uint64_t episode_spurious_ = 0;  // of those, the ones acknowledged afterwards
    uint64_t prior_window_ = 0;      // window before the episode's decrease
    uint64_t prior_threshold_ = 0;   // threshold before the episode's decrease
    TimePoint episode_start_{};      // packets sent up to here belong to the current loss episode
};

}  // namespace talver::net
