#pragma once
// Reads one device-to-device message in the form MessageWriter writes (see MessageWriter.h).
// Decoding is total: every read is bounds-checked, a count larger than what remains is refused
// before anything is allocated, and every refusal is a DecodeError naming the message, the
// field number and type, the byte offset and what was wrong.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/codec/ByteReader.h"

namespace talver::net {

// A 2-D vector as it travels: x, then y.
struct WireVector2 {
    float x = 0;  // first float on the wire
    float y = 0;  // second float on the wire
};

class MessageReader {
  public:
    // Reads the identifier of `message`, which must outlive the reader.
    // Throws DecodeError when the message is shorter than the 4-byte identifier.
    explicit MessageReader(std::span<const uint8_t> message);

    // Returns the message identifier.
    uint32_t Id() const { return id_; }

    // Each returns the next parameter. Each throws DecodeError when the bytes are short or
    // malformed (overlong varint, bool other than 0/1, presence byte other than 0/1, a count
    // beyond the end, an unpaired surrogate in a string).
    int32_t ReadInt();
    int32_t ReadSide();
    bool ReadBool();
    float ReadFloat();
    WireVector2 ReadVector2();
    // Returns std::nullopt for an absent array, an empty vector for a present one of count 0.
    std::optional<std::vector<int32_t>> ReadIntArray();
    std::optional<std::vector<uint8_t>> ReadByteArray();
    // Returns the string as UTF-8, std::nullopt when absent.
    std::optional<std::string> ReadString();

    // Throws DecodeError when bytes remain after the last parameter.
    void ExpectEnd() const { in_.ExpectEnd(); }
    // Returns the number of unread bytes.
    size_t Remaining() const { return in_.Remaining(); }

  private:
    bool ReadPresence(const char* field);

    ByteReader in_;    // cursor over the message
    uint32_t id_ = 0;  // identifier read by the constructor
};

}  // namespace talver::net
