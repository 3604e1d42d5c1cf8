#pragma once
// The receiving side of the ordered stream: segments arrive in any order and any number of
// times; they are buffered within the receive window, joined in sequence order into whole
// records, and each record is handed out once.

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/channel/ChannelWire.h"

namespace talver::net {

class Reassembler {
  public:
    // What became of one segment.
    enum class Outcome {
        Accepted,      // new data, buffered or delivered
        Duplicate,     // already delivered or already buffered
        BeyondWindow,  // too far ahead of the next expected segment; dropped
        Violation,     // the peer broke the stream's rules; see Violation()
    };

    // Called once per completed record, in stream order; `log` marks a log line. A view of a
    // callable that outlives the call to Add (a lambda written in the call does): nothing is
    // built or allocated for each packet.
    class RecordSink {
      public:
        template <typename F>
        requires(std::invocable<F&, std::vector<uint8_t>, bool> &&
                 !std::same_as<std::remove_cvref_t<F>, RecordSink>)
            RecordSink(F&& sink)  // NOLINT(google-explicit-constructor): a lambda converts
            : target_(const_cast<void*>(static_cast<const void*>(std::addressof(sink)))),
              call_([](void* target, std::vector<uint8_t> record, bool log) {
                  (*static_cast<std::remove_reference_t<F>*>(target))(std::move(record), log);
              }) {}

        void operator()(std::vector<uint8_t> record, bool log) const {
            call_(target_, std::move(record), log);
        }

      private:
        void* target_;                                     // the callable
        void (*call_)(void*, std::vector<uint8_t>, bool);  // calls it
    };

    // Buffers at most `window` segments ahead of the next expected one; refuses messages longer
    // than `max_message` and log lines longer than `max_log` bytes.
    Reassembler(uint32_t window, uint64_t max_message, uint64_t max_log);

    // Takes one segment (its data is copied when kept) and hands completed records to `sink`.
    // Returns the outcome; after a Violation the stream is unusable.
    Outcome Add(const SegmentFrame& segment, RecordSink sink);

    // Returns what the last Violation was.
    const std::string& Violation() const { return violation_; }
    // Returns the sequence number expected next.
    uint64_t NextExpected() const { return next_seq_; }

  private:
    // A segment kept until the ones before it arrive.
    struct Held {
        uint8_t flags = 0;           // segment flags
        uint64_t record_length = 0;  // first segments: the record's length
        std::vector<uint8_t> data;   // the segment's bytes
    };

    Outcome Refuse(std::string why);
    bool CheckLength(uint8_t flags, uint64_t record_length);
    bool Append(uint8_t flags, uint64_t record_length, std::span<const uint8_t> data,
                RecordSink sink);

    uint32_t window_;                // segments buffered ahead of next_seq_
    uint64_t max_message_;           // longest message accepted
    uint64_t max_log_;               // longest log line accepted
    uint64_t next_seq_ = 0;          // next segment to join
    std::map<uint64_t, Held> held_;  // segments above next_seq_, waiting
    bool in_record_ = false;         // a record is being joined
    bool record_is_log_ = false;     // the record being joined is a log line
    uint64_t record_length_ = 0;     // announced length of the record being joined
    std::vector<uint8_t> record_;    // bytes joined so far
    std::string violation_;          // what the peer did wrong
};

}  // namespace talver::net
