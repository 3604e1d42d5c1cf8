#pragma once
// A bounds-checked cursor over untrusted bytes. Every read checks what remains first and
// raises DecodeError naming the context, the field and the byte offset; nothing is ever read
// out of bounds. Shared by the message codec and the channel's datagram decoder.

#include <cstdint>
#include <span>
#include <string>

#include "net/codec/DecodeError.h"

namespace talver::net {

class ByteReader {
  public:
    // Reads `bytes`, which must outlive this reader. `context` opens every error message
    // (for example "message 381174924" or "datagram").
    ByteReader(std::span<const uint8_t> bytes, std::string context);

    // Each returns the value read and advances; throws DecodeError when too few bytes remain.
    uint8_t U8(const char* field) {
        if (offset_ >= bytes_.size()) Require(1, field);
        return bytes_[offset_++];
    }
    uint16_t U16(const char* field);
    uint32_t U32(const char* field);
    uint64_t U64(const char* field);
    // Returns an unsigned LEB128 value of at most 5 bytes. Throws DecodeError when it is
    // truncated, longer than 5 bytes, has bits beyond 32, or is not in its shortest form.
    uint32_t Varint32(const char* field) {
        if (offset_ < bytes_.size() && bytes_[offset_] < 0x80) return bytes_[offset_++];
        return static_cast<uint32_t>(VarintBits(field, 32));
    }
    // Returns an unsigned LEB128 value of at most 10 bytes; same refusals as Varint32 at 64 bits.
    uint64_t Varint64(const char* field) {
        if (offset_ < bytes_.size() && bytes_[offset_] < 0x80) return bytes_[offset_++];
        return VarintBits(field, 64);
    }
    // Returns a view of the next `n` bytes (into the reader's input) and advances past them.
    // Throws DecodeError when fewer than `n` remain.
    std::span<const uint8_t> Take(uint64_t n, const char* field);
    // Returns the rest of the input and advances to its end. Never fails.
    std::span<const uint8_t> TakeRest();

    // Throws DecodeError when fewer than `n` bytes remain; reads nothing.
    void Require(uint64_t n, const char* field) const;
    // Throws DecodeError when any byte remains.
    void ExpectEnd() const;
    // Throws DecodeError of `kind` built from the context, the current field, the offset and
    // `problem`.
    [[noreturn]] void Fail(const char* field, const std::string& problem,
                           DecodeError::Kind kind = DecodeError::Kind::Malformed) const;

    // Replaces the text that opens every error message.
    void SetContext(std::string context) { context_ = std::move(context); }
    // Numbers the fields of a record: errors then say "field N (field)". Call before each field.
    void BeginField() { ++field_index_; }

    // Returns the number of unread bytes.
    size_t Remaining() const { return bytes_.size() - offset_; }
    // Returns the offset of the next unread byte.
    size_t Offset() const { return offset_; }

  private:
    // Reads a varint of at most `max_bits` bits (the one-byte case is read inline above).
    uint64_t VarintBits(const char* field, int max_bits);

    std::span<const uint8_t> bytes_;  // the whole input
    size_t offset_ = 0;               // next unread byte
    std::string context_;             // opens every error message
    int field_index_ = 0;             // 1-based number of the field being read; 0 when unnumbered
};

}  // namespace talver::net
