#pragma once
// Builds one device-to-device message: a little-endian uint32 identifier, then the parameters
// in declaration order, each in its wire form:
//   int       zig-zag LEB128 varint of the int32 (1 to 5 bytes)
//   Side      int32, 4 bytes little-endian
//   bool      1 byte, 0 or 1
//   float     IEEE-754 single, 4 bytes little-endian; a 2-D vector is x then y
//   int[]     presence byte (0 none, 1 present), uint32 LE count, count x int32 LE
//   byte[]    presence byte (0 none, 1 present), uint32 LE count, count bytes
//   string    presence byte (0 none, 1 present), LEB128 count of UTF-16 units, units uint16 LE
// MessageReader reads the same form back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/codec/ByteWriter.h"

namespace talver::net {

class MessageWriter {
  public:
    // Starts a message with identifier `id`.
    explicit MessageWriter(uint32_t id);

    // Each appends one parameter. None fails except on allocation, unless noted.
    void WriteInt(int32_t value);
    void WriteSide(int32_t value);
    void WriteBool(bool value);
    void WriteFloat(float value);
    void WriteVector2(float x, float y);
    // Throws std::length_error when the array has more than UINT32_MAX elements.
    void WriteIntArray(const std::optional<std::vector<int32_t>>& values);
    // Throws std::length_error when the array has more than UINT32_MAX elements.
    void WriteByteArray(const std::optional<std::vector<uint8_t>>& values);
    // `text` is UTF-8. Throws std::invalid_argument when it is not valid UTF-8, and
    // std::length_error when it has more than UINT32_MAX UTF-16 units.
    void WriteString(const std::optional<std::string>& text);

    // Returns the message written so far.
    const std::vector<uint8_t>& Bytes() const { return out_.Bytes(); }
    // Returns the finished message, consuming the writer.
    std::vector<uint8_t> Finish() && { return std::move(out_).Take(); }

  private:
    void WriteCount(size_t count);

    ByteWriter out_;  // the identifier and every parameter written so far
};

}  // namespace talver::net
