/*
 * Joins segments into records strictly by sequence number. Add sorts out duplicates and segments
 * too far ahead, parks early ones in held_, and passes the expected one to Append, followed by any
 * held ones that now connect. Append checks the record's framing, advances next_seq_ and calls the
 * sink on the last segment. A non-empty violation_ marks the stream as broken, and Add then
 * refuses everything.
 */
#include "net/channel/Reassembler.h"

#include <algorithm>

namespace talver::net {
namespace {

constexpr uint64_t kMaxReserve = 4 << 20;  // reserve at most this much before the data arrives

}  // namespace

Reassembler::Reassembler(uint32_t window, uint64_t max_message, uint64_t max_log)
    : window_(window), max_message_(max_message), max_log_(max_log) {}

Reassembler::Outcome Reassembler::Refuse(std::string why) {
    violation_ = std::move(why);
    return Outcome::Violation;
}

// Only first segments carry a length to check. Add calls this before buffering, so an oversized
// record is refused even when its first segment arrives early.
bool Reassembler::CheckLength(uint8_t flags, uint64_t record_length) {
    if (!(flags & kSegmentFirst)) return true;
    const bool log = flags & kSegmentLog;
    const uint64_t limit = log ? max_log_ : max_message_;
    if (record_length <= limit) return true;
    violation_ = std::string(log ? "log line" : "message") + " of " +
                 std::to_string(record_length) + " bytes exceeds the limit of " +
                 std::to_string(limit);
    return false;
}

Reassembler::Outcome Reassembler::Add(const SegmentFrame& segment, RecordSink sink) {
    if (!violation_.empty()) return Outcome::Violation;
    if (segment.seq < next_seq_ || held_.count(segment.seq) > 0) return Outcome::Duplicate;
    // The check above ensures seq is not below next_seq_, so this cannot wrap. With next_seq_ 10
    // and a window of 4, 10 to 13 pass and 14 is dropped.
    if (segment.seq - next_seq_ >= window_) return Outcome::BeyondWindow;
    if (!CheckLength(segment.flags, segment.record_length)) return Outcome::Violation;
    if (segment.seq != next_seq_) {
        Held held;
        held.flags = segment.flags;
        held.record_length = segment.record_length;
        held.data.assign(segment.data.begin(), segment.data.end());
        held_.emplace(segment.seq, std::move(held));
        return Outcome::Accepted;
    }
    if (!Append(segment.flags, segment.record_length, segment.data, sink)) {
        return Outcome::Violation;
    }
    // Append raises next_seq_ each time, so the loop runs on through consecutive segments and
    // stops at the first gap.
    for (auto it = held_.begin(); it != held_.end() && it->first == next_seq_;
         it = held_.erase(it)) {
        if (!Append(it->second.flags, it->second.record_length, it->second.data, sink)) {
            return Outcome::Violation;
        }
    }
    return Outcome::Accepted;
}

bool Reassembler::Append(uint8_t flags, uint64_t record_length, std::span<const uint8_t> data,
                         RecordSink sink) {
    const bool first = flags & kSegmentFirst;
    const bool log = flags & kSegmentLog;
    // One comparison catches both faults: a first segment while a record is open, and a later
    // segment while none is.
    if (first == in_record_) {
        violation_ = first ? "a record starts inside another" : "a segment outside any record";
        return false;
    }
    if (first) {
        in_record_ = true;
        record_is_log_ = log;
        record_length_ = record_length;
        record_.clear();
        record_.reserve(static_cast<size_t>(std::min(record_length, kMaxReserve)));
    } else if (log != record_is_log_) {
        violation_ = "a segment changes the kind of its record";
        return false;
    }
    // Comparing with the space left avoids a sum that could overflow. record_ never exceeds
    // record_length_, so the subtraction cannot wrap.
    if (data.size() > record_length_ - record_.size()) {
        violation_ = "a record runs past its announced length";
        return false;
    }
    record_.insert(record_.end(), data.begin(), data.end());
    ++next_seq_;
    if (!(flags & kSegmentLast)) return true;
    if (record_.size() != record_length_) {
        violation_ = "a record ends short of its announced length";
        return false;
    }
    in_record_ = false;
    sink(std::move(record_), record_is_log_);
    // The vector was moved from, so it is put back into a known empty state.
    record_ = {};
    return true;
}

}  // namespace talver::net
