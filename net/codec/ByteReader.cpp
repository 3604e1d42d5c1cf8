/*
 * Decodes little-endian integers, varints and byte runs by moving offset_ forward over a borrowed
 * view. The fixed-width reads and Take go through Require, while VarintBits limits itself to the
 * bytes available. Failures all end in Fail, which reports offset_ as it stands, so code that
 * detects a bad byte moves offset_ there first.
 */
#include "net/codec/ByteReader.h"

#include <algorithm>

#include "net/codec/DecodeError.h"

namespace talver::net {

ByteReader::ByteReader(std::span<const uint8_t> bytes, std::string context)
    : bytes_(bytes), context_(std::move(context)) {}

void ByteReader::Fail(const char* field, const std::string& problem, DecodeError::Kind kind) const {
    std::string text = context_ + ": ";
    if (field_index_ > 0) {
        text += "field " + std::to_string(field_index_) + " (" + field + ")";
    } else {
        text += field;
    }
    text += " at byte " + std::to_string(offset_) + ": " + problem;
    throw DecodeError(text, kind);
}

void ByteReader::Require(uint64_t n, const char* field) const {
    // Compared with what remains, not as offset_ + n, which could wrap for a huge n.
    if (n > Remaining()) {
        Fail(field,
             "needs " + std::to_string(n) + " bytes, " + std::to_string(Remaining()) + " remain",
             DecodeError::Kind::Truncated);
    }
}

void ByteReader::ExpectEnd() const {
    if (Remaining() != 0) {
        Fail("end", std::to_string(Remaining()) + " trailing bytes after the last field");
    }
}

uint16_t ByteReader::U16(const char* field) {
    Require(2, field);
    const uint16_t v = static_cast<uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
    offset_ += 2;
    return v;
}

uint32_t ByteReader::U32(const char* field) {
    Require(4, field);
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{bytes_[offset_ + k]} << (8 * k);
    offset_ += 4;
    return v;
}

uint64_t ByteReader::U64(const char* field) {
    Require(8, field);
    uint64_t v = 0;
    // Widened before the shift, because a byte promotes to int, too narrow for shifts of 32 and
    // more.
    for (int k = 0; k < 8; ++k) v |= uint64_t{bytes_[offset_ + k]} << (8 * k);
    offset_ += 8;
    return v;
}

uint64_t ByteReader::VarintBits(const char* field, int max_bits) {
    // Seven bits a byte, rounded up: 32 bits give 5 bytes, 64 give 10.
    const size_t max_bytes = static_cast<size_t>(max_bits + 6) / 7;
    const size_t available = std::min(max_bytes, Remaining());  // the one bounds check
    const uint8_t* const start = bytes_.data() + offset_;
    // Two and three bytes (packet and sequence numbers, delays) are read without the loop:
    // both fit in any width asked for, so only the shortest form needs checking.
    if (available >= 2 && start[0] >= 0x80 && start[1] < 0x80 && start[1] != 0) {
        // AC 02 gives 0x2C + (2 << 7) = 300. A zero second byte, as in 80 00, skips this path and
        // is refused in the loop.
        offset_ += 2;
        return uint64_t{start[0] & 0x7Fu} | uint64_t{start[1]} << 7;
    }
    if (available >= 3 && start[0] >= 0x80 && start[1] >= 0x80 && start[2] < 0x80 &&
        start[2] != 0) {
        offset_ += 3;
        return uint64_t{start[0] & 0x7Fu} | uint64_t{start[1] & 0x7Fu} << 7 |
               uint64_t{start[2]} << 14;
    }
    uint64_t value = 0;
    for (size_t k = 0; k < available; ++k) {
        const uint8_t byte = start[k];
        const int shift = static_cast<int>(7 * k);
        const uint64_t payload = byte & 0x7F;
        // Only the last permitted byte can overflow: at 32 bits the fifth has shift 28 and may
        // hold at most 0x0F, at 64 bits the tenth has shift 63 and may hold at most 1.
        if (shift + 7 > max_bits && (payload >> (max_bits - shift)) != 0) {
            offset_ += k;
            Fail(field, "varint has bits beyond " + std::to_string(max_bits));
        }
        // A final zero byte adds no bits, so a shorter form exists; a lone 00 is the valid
        // encoding of zero.
        if (k > 0 && byte == 0) {
            offset_ += k;
            Fail(field, "varint is not in its shortest form");
        }
        value |= payload << shift;
        if ((byte & 0x80) == 0) {
            offset_ += k + 1;
            return value;
        }
    }
    // Reached when every available byte had its continuation bit set. Input that ended early is
    // Truncated; five bytes of 80 at 32 bits are Malformed, since more input could not help.
    offset_ += available;
    if (available < max_bytes) Fail(field, "truncated varint", DecodeError::Kind::Truncated);
    Fail(field, "varint longer than " + std::to_string(max_bytes) + " bytes");
}

std::span<const uint8_t> ByteReader::Take(uint64_t n, const char* field) {
    // Once this passes, n is no larger than Remaining(), so the casts to size_t lose nothing.
    Require(n, field);
    auto out = bytes_.subspan(offset_, static_cast<size_t>(n));
    offset_ += static_cast<size_t>(n);
    return out;
}

std::span<const uint8_t> ByteReader::TakeRest() {
    auto out = bytes_.subspan(offset_);
    offset_ = bytes_.size();
    return out;
}

}  // namespace talver::net
