#pragma once
// The sending side of the ordered stream: records (messages and log lines) are cut into
// segments numbered in one sequence, sent in order, kept until acknowledged and offered again
// when declared lost. Data is shared between the segments of a record, never copied.
// The segments not yet acknowledged sit in one queue by number, the sent ones before the
// unsent; an acknowledged one is emptied where it stands and leaves the queue once every
// segment before it has been acknowledged too, so that no segment costs a tree node.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace talver::net {

// One segment of a record, as it is sent (and sent again, unchanged).
struct OutSegment {
    std::shared_ptr<const std::vector<uint8_t>> record;  // the whole record
    size_t offset = 0;                                   // first byte of the segment in the record
    size_t length = 0;                                   // bytes in the segment
    uint8_t flags = 0;  // kSegmentFirst | kSegmentLast | kSegmentLog

    // Returns the segment's bytes.
    std::span<const uint8_t> Data() const { return {record->data() + offset, length}; }
};

class SendQueue {
  public:
    // Cuts records into segments of at most `max_payload` bytes (at least 1).
    explicit SendQueue(size_t max_payload);

    // Queues a record; `log` marks a log line. An empty record is one empty segment.
    void Push(std::vector<uint8_t> record, bool log);

    // Returns the sequence number to send next: the lowest segment to send again, else the
    // next new segment if its number is below `seq_limit`; std::nullopt when there is none.
    std::optional<uint64_t> Next(uint64_t seq_limit) const {
        if (!to_resend_.empty()) return *to_resend_.begin();
        if (sent_end_ < next_seq_ && sent_end_ < seq_limit) return sent_end_;
        return std::nullopt;
    }
    // Returns the segment numbered `seq`, which Next just returned.
    const OutSegment& Get(uint64_t seq) const;
    // Records that the segment `seq` (just returned by Next) was put in a packet. Returns true
    // when it was a retransmission.
    bool MarkSent(uint64_t seq);
    // Forgets the segment `seq`: the peer has it. Unknown numbers are ignored.
    void OnAcked(uint64_t seq);
    // Offers the segment `seq` again, if it is still unacknowledged.
    void OnLost(uint64_t seq);

    // Returns the lowest sequence number not yet acknowledged (the next new one when all are).
    uint64_t LowestUnacked() const { return base_; }
    // Returns whether every queued segment was sent and acknowledged.
    bool AllAcked() const { return segments_.empty(); }
    // Returns the number of segments queued and never sent.
    size_t UnsentCount() const { return static_cast<size_t>(next_seq_ - sent_end_); }

  private:
    // Returns whether `seq` was sent and is not yet acknowledged.
    bool Outstanding(uint64_t seq) const {
        return seq >= base_ && seq < sent_end_ && segments_[seq - base_].record != nullptr;
    }

    // Empties `record` (a segment's share of its record); the last share's holder is kept for
    // the next record pushed, so that a short message allocates no holder of its own.
    void Retire(std::shared_ptr<const std::vector<uint8_t>>& record);

    static constexpr size_t kSpareRecords = 16;  // emptied record holders kept, at most

    size_t max_payload_;               // largest segment, bytes
    uint64_t next_seq_ = 0;            // number of the next segment cut
    uint64_t base_ = 0;                // number of segments_.front(): all below are acknowledged
    uint64_t sent_end_ = 0;            // segments below this number were sent at least once
    std::deque<OutSegment> segments_;  // numbers base_ to next_seq_ - 1; acknowledged: no record
    std::set<uint64_t> to_resend_;     // outstanding segments declared lost
    std::vector<std::shared_ptr<std::vector<uint8_t>>> spare_records_;  // emptied, for reuse
};

}  // namespace talver::net
