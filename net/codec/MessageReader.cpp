/*
 * Decodes a message's parameters in sequence from a single cursor. The constructor takes the
 * identifier, then the caller must ask for parameters in the order they were written, since
 * nothing on the wire marks their types. Each parameter read calls BeginField once before touching
 * bytes, so a refusal carries the parameter's number even when the value spans several reads.
 */
#include "net/codec/MessageReader.h"

#include <bit>

#include "net/codec/DecodeError.h"
#include "net/codec/Utf16.h"

namespace talver::net {
namespace {

int32_t UnZigZag(uint32_t v) {
    // The right-hand term is all ones for odd v and 0 for even v, so 3 becomes 1 ^ 0xFFFFFFFF = -2
    // and 4 becomes 2.
    return static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1));
}

}  // namespace

MessageReader::MessageReader(std::span<const uint8_t> message) : in_(message, "message") {
    id_ = in_.U32("identifier");
    in_.SetContext("message " + std::to_string(id_));
}

int32_t MessageReader::ReadInt() {
    in_.BeginField();
    return UnZigZag(in_.Varint32("int"));
}

int32_t MessageReader::ReadSide() {
    in_.BeginField();
    return static_cast<int32_t>(in_.U32("Side"));
}

bool MessageReader::ReadBool() {
    in_.BeginField();
    const uint8_t v = in_.U8("bool");
    if (v > 1) in_.Fail("bool", "value " + std::to_string(v) + " is neither 0 nor 1");
    return v == 1;
}

float MessageReader::ReadFloat() {
    in_.BeginField();
    return std::bit_cast<float>(in_.U32("float"));
}

WireVector2 MessageReader::ReadVector2() {
    in_.BeginField();
    WireVector2 v;
    v.x = std::bit_cast<float>(in_.U32("Vector2.x"));
    v.y = std::bit_cast<float>(in_.U32("Vector2.y"));
    return v;
}

// Leaves BeginField to its callers, so the presence byte shares the number of the value it
// introduces.
bool MessageReader::ReadPresence(const char* field) {
    const uint8_t v = in_.U8(field);
    if (v > 1) in_.Fail(field, "presence byte " + std::to_string(v) + " is neither 0 nor 1");
    return v == 1;
}

std::optional<std::vector<int32_t>> MessageReader::ReadIntArray() {
    in_.BeginField();
    if (!ReadPresence("int[]")) return std::nullopt;
    const uint32_t count = in_.U32("int[]");
    // Widened to 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass
    // the length check. Taking the bytes first also bounds the vector allocated below.
    auto raw = in_.Take(uint64_t{count} * 4, "int[]");
    std::vector<int32_t> values(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* p = raw.data() + 4 * size_t{i};
        values[i] = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                         uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    }
    return values;
}

std::optional<std::vector<uint8_t>> MessageReader::ReadByteArray() {
    in_.BeginField();
    if (!ReadPresence("byte[]")) return std::nullopt;
    const uint32_t count = in_.U32("byte[]");
    auto raw = in_.Take(count, "byte[]");
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

std::optional<std::string> MessageReader::ReadString() {
    in_.BeginField();
    if (!ReadPresence("string")) return std::nullopt;
    const uint32_t count = in_.Varint32("string");
    auto raw = in_.Take(uint64_t{count} * 2, "string");
    std::u16string units(count, u'\0');
    for (uint32_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>(raw[2 * size_t{i}] | (raw[2 * size_t{i} + 1] << 8));
    }
    try {
        return Utf16ToUtf8(units);
    } catch (const DecodeError& e) {
        // Utf16ToUtf8 knows only the unit index; raising its error again through Fail adds the
        // message, field and offset.
        in_.Fail("string", e.what());
    }
}

}  // namespace talver::net
