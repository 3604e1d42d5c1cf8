/*
 * Keeps sent packets in a map ordered by number until an acknowledgement, a loss threshold or a
 * timer settles them. OnSent fills sent_; OnAck and OnTimer clear the shared outcome_ and fill it
 * again, so each call overwrites the result of the one before. Declare moves a packet from sent_
 * to lost_, where TakeLate can still find it. in_flight_ has to change with every entry that joins
 * or leaves sent_, because CanSend weighs it against the window.
 */
#include "net/channel/LossRecovery.h"

#include <algorithm>

namespace talver::net {
namespace {

constexpr uint64_t kMaxPacketThreshold = 1024;  // reordering tolerated at most, packets
constexpr size_t kRememberedLosses = 4096;      // lost packets remembered for late acks
constexpr size_t kSpareNodes = 64;              // emptied tree nodes kept for reuse, at most
constexpr Duration kGranularity = std::chrono::milliseconds(1);

}  // namespace

LossRecovery::LossRecovery(const ChannelConfig& config)
    : max_ack_delay_(config.max_ack_delay),
      rtt_(config.initial_rto, config.min_rto, config.max_rto),
      window_(config.max_datagram, uint64_t{config.initial_window} * config.max_datagram,
              uint64_t{config.min_window} * config.max_datagram,
              uint64_t{config.receive_window} * config.max_datagram) {}

void LossRecovery::OnSent(SentPacket packet) {
    in_flight_ += packet.bytes;
    last_sent_ = packet.sent;
    // Copied out because the packet itself is moved into the map below.
    const uint64_t number = packet.number;
    if (spare_.empty()) {
        sent_.emplace(number, std::move(packet));
        return;
    }
    // The key of an extracted node may be rewritten, so a spare node takes the new number and
    // packet without allocating another tree node.
    Packets::node_type node = std::move(spare_.back());
    spare_.pop_back();
    node.key() = number;
    node.mapped() = std::move(packet);
    sent_.insert(std::move(node));
}

// The successor is taken first, because once extracted the node no longer belongs to the map.
// Loops must go on from the returned iterator. With 64 spares already kept, the node is freed on
// return.
LossRecovery::Packets::iterator LossRecovery::Recycle(Packets& from, Packets::iterator it) {
    const auto next = std::next(it);
    Packets::node_type node = from.extract(it);
    if (spare_.size() < kSpareNodes) spare_.push_back(std::move(node));
    return next;
}

// Taking the larger RTT lets a sudden rise count at once: smoothed 80 ms and latest 96 ms give 96
// * 9 / 8 = 108 ms. Multiplying first matters, since an integer 9 / 8 would be 1.
Duration LossRecovery::LossDelay() const {
    const Duration base = std::max(rtt_.Smoothed(), rtt_.Latest());
    return std::max(kGranularity, base * 9 / 8);
}

// `it` must point into sent_ and cannot be used to walk it afterwards. Both at-loss fields are set
// before the copy into out.lost, so the caller's copy and the one remembered in lost_ agree.
// Beyond 4096 remembered packets, the lowest number is forgotten.
void LossRecovery::Declare(Packets::iterator it, TimePoint now, Outcome& out) {
    in_flight_ -= it->second.bytes;
    window_.OnLost(it->second.sent, now);
    it->second.largest_acked_at_loss = largest_acked_.value_or(0);
    it->second.declared_lost = now;
    out.lost.push_back(it->second);
    lost_.insert(sent_.extract(it));
    if (lost_.size() > kRememberedLosses) Recycle(lost_, lost_.begin());
}

LossRecovery::Outcome& LossRecovery::Fresh() {
    outcome_.acked.clear();
    outcome_.lost.clear();
    outcome_.probe = false;
    return outcome_;
}

const LossRecovery::Outcome& LossRecovery::OnAck(const AckFrame& ack, TimePoint now) {
    Outcome& out = Fresh();
    // The ranges must not be empty, and the highest must come first.
    const uint64_t largest = ack.ranges.front().high;
    std::optional<TimePoint> largest_sent;
    for (const NumberRange& range : ack.ranges) {
        for (auto it = sent_.lower_bound(range.low); it != sent_.end() && it->first <= range.high;
             it = Recycle(sent_, it)) {
            // Only a packet still in sent_ gives an RTT sample; one already declared lost is
            // handled by TakeLate and gives none.
            if (it->first == largest) largest_sent = it->second.sent;
            in_flight_ -= it->second.bytes;
            window_.OnAcked(it->second.bytes, it->second.sent);
            out.acked.push_back(std::move(it->second));
        }
        TakeLate(range, out);
    }
    // An acknowledgement that settles nothing new leaves the backoff, the tail probe and the loss
    // time as they were.
    if (out.acked.empty()) return out;
    if (largest_sent) {
        const Duration delay =
            std::min<Duration>(std::chrono::microseconds(ack.delay_us), max_ack_delay_);
        rtt_.AddSample(now - *largest_sent, delay);
    }
    largest_acked_ = std::max(largest_acked_.value_or(0), largest);
    backoff_ = 0;
    tail_probed_ = false;
    // Runs last because both thresholds depend on the RTT sample and largest_acked_ updated above.
    DetectLost(now, out);
    return out;
}

void LossRecovery::TakeLate(const NumberRange& range, Outcome& out) {
    for (auto it = lost_.lower_bound(range.low); it != lost_.end() && it->first <= range.high;
         it = Recycle(lost_, it)) {
        ++spurious_;
        // If packet 7 was declared lost when 10 was the largest acknowledged, the distance is 10 -
        // 7 + 1 = 4. A threshold of 3 rises to 4, and the same gap of 3 no longer counts as a
        // loss. in_flight_ stays untouched, as Declare already subtracted these bytes.
        const uint64_t distance = it->second.largest_acked_at_loss - it->first + 1;
        packet_threshold_ = std::min(kMaxPacketThreshold, std::max(packet_threshold_, distance));
        window_.OnSpurious(it->second.declared_lost);
        out.acked.push_back(std::move(it->second));
    }
}

void LossRecovery::DetectLost(TimePoint now, Outcome& out) {
    loss_time_.reset();
    if (!largest_acked_) return;
    const Duration delay = LossDelay();
    // Packets above the largest acknowledged one are not judged here. With 10 acknowledged and a
    // threshold of 3, packet 7 is lost by count, while 8 and 9 wait for their time and the earlier
    // of the two becomes loss_time_.
    for (auto it = sent_.begin(); it != sent_.end() && it->first < *largest_acked_;) {
        // Steps on before Declare can extract the current node.
        auto current = it++;
        const bool by_count = *largest_acked_ - current->first >= packet_threshold_;
        const bool by_time = current->second.sent + delay <= now;
        if (by_count || by_time) {
            Declare(current, now, out);
        } else {
            const TimePoint when = current->second.sent + delay;
            loss_time_ = loss_time_ ? std::min(*loss_time_, when) : when;
        }
    }
}

std::optional<TimePoint> LossRecovery::TailProbeTime() const {
    if (tail_probed_ || backoff_ > 0 || !rtt_.HasSample()) return std::nullopt;
    // The retransmit timeout without its floor: the floor guards the window, which a probe
    // leaves alone.
    const Duration wait =
        rtt_.Smoothed() + std::max(kGranularity, 4 * rtt_.Variation()) + max_ack_delay_;
    const TimePoint when = last_sent_ + wait;
    if (when >= RetransmitTime()) return std::nullopt;  // the timer itself comes first
    return when;
}

TimePoint LossRecovery::RetransmitTime() const {
    return last_sent_ + rtt_.BackedOff(backoff_) + max_ack_delay_;
}

std::optional<TimePoint> LossRecovery::Deadline() const {
    if (sent_.empty()) return std::nullopt;
    const TimePoint next = TailProbeTime().value_or(RetransmitTime());
    return loss_time_ ? std::min(*loss_time_, next) : next;
}

const LossRecovery::Outcome& LossRecovery::OnTimer(TimePoint now) {
    Outcome& out = Fresh();
    // Each call settles at most one timer. A due loss time comes first and returns without asking
    // for a probe or raising the backoff.
    if (loss_time_ && *loss_time_ <= now) {
        DetectLost(now, out);
        return out;
    }
    if (sent_.empty()) return out;
    if (const auto probe = TailProbeTime(); probe && *probe <= now) {
        tail_probed_ = true;
        ++tail_probes_;
        out.probe = true;
        return out;
    }
    if (RetransmitTime() > now) return out;
    ++backoff_;
    ++timeouts_;
    // On a first expiry the window hears of it only through the OnLost call in Declare.
    if (backoff_ >= 2) window_.OnTimeout(now);  // a second expiry in a row: the path is gone
    Declare(sent_.begin(), now, out);           // the oldest goes out again as the probe
    out.probe = true;
    return out;
}

}  // namespace talver::net
