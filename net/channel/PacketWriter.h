#pragma once
// Builds one Packet datagram of the reliable channel (formats in ChannelWire.h) within a size
// budget, frame by frame.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/channel/ChannelWire.h"
#include "net/channel/RangeSet.h"
#include "net/codec/ByteWriter.h"

namespace talver::net {

class PacketWriter {
  public:
    // Starts a packet to `dest_id` numbered `number`, at most `max_size` bytes long. Its
    // buffer first holds `expected` bytes (and the seal), or all of `max_size` when that is
    // smaller or unset; it grows when more is written, up to `max_size`.
    PacketWriter(uint64_t dest_id, uint64_t number, size_t max_size, size_t expected = 0);

    // Returns the bytes still free.
    size_t Room() const { return max_size_ - out_.Size(); }
    // Each appends a frame; returns false (appending nothing) when it does not fit.
    bool Ping();
    bool Close();
    bool CloseAck();
    bool Reset(ResetCode reason, const std::string& text);
    // Appends an ack of the highest ranges of `received` that fit in `budget` bytes (and in
    // Room()). Returns false when not even the first range fits or `received` is empty.
    bool Ack(const RangeSet& received, uint64_t delay_us, size_t budget);
    // Appends a segment. Returns false when it does not fit.
    bool Segment(uint64_t seq, uint8_t flags, uint64_t record_length,
                 std::span<const uint8_t> data);
    // Returns the encoded size of a segment frame with these fields and `length` data bytes.
    static size_t SegmentSize(uint64_t seq, uint8_t flags, uint64_t record_length, size_t length);
    // Returns the largest encoded packet header (type, id, packet number).
    static constexpr size_t kMaxHeader = 1 + 8 + 9;

    // Returns the finished datagram.
    std::vector<uint8_t> Finish() && { return std::move(out_).Take(); }

  private:
    bool Byte(FrameType type);

    ByteWriter out_;   // the packet so far
    size_t max_size_;  // size budget of the whole datagram
};

}  // namespace talver::net
