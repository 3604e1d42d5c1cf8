#pragma once
// Appends little-endian integers and LEB128 varints to a growing byte buffer. Shared by the
// message codec and the channel's datagram encoder.

#include <cstdint>
#include <span>
#include <vector>

namespace talver::net {

class ByteWriter {
  public:
    // Starts an empty buffer with room for `reserve` bytes.
    explicit ByteWriter(size_t reserve = 0) { bytes_.reserve(reserve); }

    // Each appends its value; none fails except on allocation (std::bad_alloc).
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    // Unsigned LEB128 in the fewest bytes (1 to 5).
    void Varint32(uint32_t v);
    // Unsigned LEB128 in the fewest bytes (1 to 10).
    void Varint64(uint64_t v) {
        if (v < 0x80) {
            bytes_.push_back(static_cast<uint8_t>(v));
            return;
        }
        LongVarint(v);
    }
    void Raw(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }

    // Returns the number of bytes written so far.
    size_t Size() const { return bytes_.size(); }
    // Returns the bytes written so far.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Returns the buffer, leaving this writer empty.
    std::vector<uint8_t> Take() && { return std::move(bytes_); }

  private:
    // Appends the bytes of a little-endian value of `size` bytes.
    void Fixed(uint64_t v, size_t size);
    // Appends a varint of two or more bytes.
    void LongVarint(uint64_t v);

    std::vector<uint8_t> bytes_;  // everything written, in order
};

}  // namespace talver::net
