/*
 * Emits integers low-order part first, by whole bytes for fixed widths and by seven-bit groups for
 * varints.
 */
#include "net/codec/ByteWriter.h"

namespace talver::net {

void ByteWriter::Fixed(uint64_t v, size_t size) {
    for (size_t k = 0; k < size; ++k) bytes_.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void ByteWriter::U16(uint16_t v) {
    Fixed(v, 2);
}

void ByteWriter::U32(uint32_t v) {
    Fixed(v, 4);
}

void ByteWriter::U64(uint64_t v) {
    Fixed(v, 8);
}

void ByteWriter::Varint32(uint32_t v) {
    Varint64(v);
}

void ByteWriter::LongVarint(uint64_t v) {
    while (v >= 0x80) {
        // The cast keeps the low seven bits plus the continuation bit: 300 is written as AC 02.
        bytes_.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    bytes_.push_back(static_cast<uint8_t>(v));
}

}  // namespace talver::net
