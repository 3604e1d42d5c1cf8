/*
 * Serialises parameters by appending them to one ByteWriter straight after the identifier. No type
 * tags or field numbers are written, so the calls must follow the order in which the receiver
 * reads. Optional values start with a presence byte, which keeps an absent array or string
 * distinct from an empty one.
 */
#include "net/codec/MessageWriter.h"

#include <bit>
#include <limits>
#include <stdexcept>

#include "net/codec/Utf16.h"

namespace talver::net {
namespace {

constexpr uint8_t kAbsent = 0;
constexpr uint8_t kPresent = 1;

uint32_t ZigZag(int32_t v) {
    // Puts the sign in bit 0 so that small negative numbers stay short: -1 becomes 1, 1 becomes 2,
    // and -64 becomes 127, which still fits one varint byte. The right shift copies the sign bit
    // into all 32 positions.
    return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}

}  // namespace

MessageWriter::MessageWriter(uint32_t id) : out_(64) {
    out_.U32(id);
}

void MessageWriter::WriteInt(int32_t value) {
    out_.Varint32(ZigZag(value));
}

void MessageWriter::WriteSide(int32_t value) {
    out_.U32(static_cast<uint32_t>(value));
}

void MessageWriter::WriteBool(bool value) {
    out_.U8(value ? 1 : 0);
}

void MessageWriter::WriteFloat(float value) {
    out_.U32(std::bit_cast<uint32_t>(value));
}

void MessageWriter::WriteVector2(float x, float y) {
    WriteFloat(x);
    WriteFloat(y);
}

void MessageWriter::WriteCount(size_t count) {
    if (count > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("MessageWriter: array of " + std::to_string(count) +
                                " elements does not fit a 32-bit count");
    }
    out_.U32(static_cast<uint32_t>(count));
}

void MessageWriter::WriteIntArray(const std::optional<std::vector<int32_t>>& values) {
    if (!values) {
        out_.U8(kAbsent);
        return;
    }
    out_.U8(kPresent);
    WriteCount(values->size());
    for (int32_t v : *values) out_.U32(static_cast<uint32_t>(v));
}

void MessageWriter::WriteByteArray(const std::optional<std::vector<uint8_t>>& values) {
    if (!values) {
        out_.U8(kAbsent);
        return;
    }
    out_.U8(kPresent);
    WriteCount(values->size());
    out_.Raw(*values);
}

void MessageWriter::WriteString(const std::optional<std::string>& text) {
    if (!text) {
        out_.U8(kAbsent);
        return;
    }
    // Converted and measured before anything is appended, so text that is refused leaves the
    // message as it was.
    const std::u16string units = Utf8ToUtf16(*text);
    if (units.size() > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("MessageWriter: string too long for a 32-bit count");
    }
    out_.U8(kPresent);
    out_.Varint32(static_cast<uint32_t>(units.size()));
    for (char16_t u : units) out_.U16(static_cast<uint16_t>(u));
}

}  // namespace talver::net
