#include "net/channel/SendQueue.h"

#include <algorithm>
#include <stdexcept>

#include "net/channel/ChannelWire.h"

namespace talver::net {

SendQueue::SendQueue(size_t max_payload) : max_payload_(std::max<size_t>(1, max_payload)) {}

void SendQueue::Push(std::vector<uint8_t> bytes, bool log) {
    auto record = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    const uint8_t kind = log ? kSegmentLog : 0;
    size_t offset = 0;
    do {
        OutSegment segment;
        segment.record = record;
        segment.offset = offset;
        segment.length = std::min(max_payload_, record->size() - offset);
        segment.flags = kind;
        if (offset == 0) segment.flags |= kSegmentFirst;
        offset += segment.length;
        if (offset == record->size()) segment.flags |= kSegmentLast;
        unsent_.emplace_back(next_seq_++, std::move(segment));
    } while (offset < record->size());
}

const OutSegment& SendQueue::Get(uint64_t seq) const {
    if (!unsent_.empty() && unsent_.front().first == seq) return unsent_.front().second;
    auto it = outstanding_.find(seq);
    if (it == outstanding_.end()) throw std::logic_error("SendQueue::Get: unknown segment");
    return it->second;
}

bool SendQueue::MarkSent(uint64_t seq) {
    if (to_resend_.erase(seq) > 0) return true;
    if (unsent_.empty() || unsent_.front().first != seq) {
        throw std::logic_error("SendQueue::MarkSent: not the next segment");
    }
    outstanding_.emplace(seq, std::move(unsent_.front().second));
    unsent_.pop_front();
    return false;
}

void SendQueue::OnAcked(uint64_t seq) {
    outstanding_.erase(seq);
    to_resend_.erase(seq);
}

void SendQueue::OnLost(uint64_t seq) {
    if (outstanding_.count(seq) > 0) to_resend_.insert(seq);
}

uint64_t SendQueue::LowestUnacked() const {
    if (!outstanding_.empty()) return outstanding_.begin()->first;
    if (!unsent_.empty()) return unsent_.front().first;
    return next_seq_;
}

}  // namespace talver::net
