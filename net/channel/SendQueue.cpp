/*
 * Moves numbered segments from queued to sent to acknowledged. Push appends at next_seq_, MarkSent
 * advances sent_end_, and OnAcked advances base_, so base_ <= sent_end_ <= next_seq_ holds. A lost
 * segment keeps its number and place; only its entry in to_resend_ makes it due again.
 */
#include "net/channel/SendQueue.h"

#include <algorithm>
#include <stdexcept>

#include "net/channel/ChannelWire.h"

namespace talver::net {

// With a size of 0, Push would cut empty segments forever.
SendQueue::SendQueue(size_t max_payload) : max_payload_(std::max<size_t>(1, max_payload)) {}

void SendQueue::Push(std::vector<uint8_t> bytes, bool log) {
    std::shared_ptr<const std::vector<uint8_t>> record;
    if (spare_records_.empty()) {
        record = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    } else {
        *spare_records_.back() = std::move(bytes);
        record = std::move(spare_records_.back());
        spare_records_.pop_back();
    }
    const uint8_t kind = log ? kSegmentLog : 0;
    size_t offset = 0;
    // The body runs once even for an empty record, whose single segment is both first and last.
    // With max_payload_ 1000, 2500 bytes become 1000 (first), 1000 and 500 (last).
    do {
        OutSegment segment;
        segment.record = record;
        segment.offset = offset;
        segment.length = std::min(max_payload_, record->size() - offset);
        segment.flags = kind;
        if (offset == 0) segment.flags |= kSegmentFirst;
        offset += segment.length;
        if (offset == record->size()) segment.flags |= kSegmentLast;
        segments_.push_back(std::move(segment));
        ++next_seq_;
    } while (offset < record->size());
}

const OutSegment& SendQueue::Get(uint64_t seq) const {
    if (seq < base_ || seq >= next_seq_ || !segments_[seq - base_].record) {
        throw std::logic_error("SendQueue::Get: unknown segment");
    }
    return segments_[seq - base_];
}

bool SendQueue::MarkSent(uint64_t seq) {
    if (!to_resend_.empty() && to_resend_.erase(seq) > 0) return true;
    if (seq != sent_end_ || seq >= next_seq_) {
        throw std::logic_error("SendQueue::MarkSent: not the next segment");
    }
    ++sent_end_;
    return false;
}

void SendQueue::OnAcked(uint64_t seq) {
    if (!Outstanding(seq)) return;
    Retire(segments_[seq - base_].record);
    // An acknowledgement can follow a loss report; a number left here would be offered by Next and
    // then refused by Get.
    if (!to_resend_.empty()) to_resend_.erase(seq);
    // If 1 and 2 are acknowledged before 0, nothing leaves until 0 does, then all three go.
    while (base_ < sent_end_ && !segments_.front().record) {
        segments_.pop_front();
        ++base_;
    }
}

void SendQueue::Retire(std::shared_ptr<const std::vector<uint8_t>>& record) {
    if (record.use_count() > 1 || spare_records_.size() >= kSpareRecords) {
        record.reset();
        return;
    }
    // The last segment of its record: the bytes go, the shared holder stays for the next one.
    auto spare = std::const_pointer_cast<std::vector<uint8_t>>(std::move(record));
    // Swapping with a temporary releases the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(*spare);
    spare_records_.push_back(std::move(spare));
}

void SendQueue::OnLost(uint64_t seq) {
    if (Outstanding(seq)) to_resend_.insert(seq);
}

}  // namespace talver::net
