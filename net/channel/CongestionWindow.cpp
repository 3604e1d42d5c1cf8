/*
 * Turns acknowledgements, losses and timeouts into a byte limit on data in flight. Below
 * threshold_ the window grows by the bytes acknowledged, above it by one datagram per window's
 * worth. The first loss of an episode saves window and threshold before the cut; later losses of
 * packets sent by episode_start_ are only counted, and OnSpurious restores the saved values when
 * as many have been taken back.
 */
#include "net/channel/CongestionWindow.h"

#include <algorithm>

namespace talver::net {

CongestionWindow::CongestionWindow(uint64_t datagram, uint64_t initial_bytes, uint64_t min_bytes,
                                   uint64_t max_bytes)
    : datagram_(datagram),
      window_(std::clamp(initial_bytes, min_bytes, std::max(min_bytes, max_bytes))),
      threshold_(UINT64_MAX),
      min_(min_bytes),
      max_(std::max(min_bytes, max_bytes)) {}

void CongestionWindow::OnAcked(uint64_t bytes, TimePoint sent) {
    if (in_episode_ && sent <= episode_start_) return;  // still recovering from the last loss
    if (window_ < threshold_) {
        window_ += bytes;
    } else {
        // With a 12000-byte window and 1200-byte datagrams, ten acknowledged datagrams add 1200
        // bytes.
        growth_ += bytes;
        if (growth_ >= window_) {
            growth_ -= window_;
            window_ += datagram_;
        }
    }
    window_ = std::min(window_, max_);
}

void CongestionWindow::OnLost(TimePoint sent, TimePoint now) {
    if (in_episode_ && sent <= episode_start_) {
        ++episode_losses_;
        return;
    }
    in_episode_ = true;
    undoable_ = true;
    episode_start_ = now;
    episode_losses_ = 1;
    episode_spurious_ = 0;
    prior_window_ = window_;
    prior_threshold_ = threshold_;
    window_ = std::max(min_, window_ * 7 / 10);
    threshold_ = window_;
    growth_ = 0;
}

void CongestionWindow::OnSpurious(TimePoint declared) {
    // A loss declared before episode_start_ is not among those counted in this episode.
    if (!in_episode_ || !undoable_ || declared < episode_start_) return;
    if (++episode_spurious_ < episode_losses_) return;
    window_ = std::min(max_, std::max(window_, prior_window_));
    threshold_ = prior_threshold_;
    in_episode_ = false;
    undoable_ = false;
}

void CongestionWindow::OnTimeout(TimePoint now) {
    in_episode_ = true;
    undoable_ = false;
    episode_start_ = now;
    threshold_ = std::max(min_, window_ / 2);
    window_ = min_;
    growth_ = 0;
}

void CongestionWindow::SetMax(uint64_t max_bytes) {
    max_ = std::max(min_, max_bytes);
    window_ = std::min(window_, max_);
}

}  // namespace talver::net
