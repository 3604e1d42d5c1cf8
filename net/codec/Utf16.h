#pragma once
// Conversion between the program's UTF-8 text and the UTF-16 code units carried on the wire.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talver::net {

// Returns the UTF-16 code units of `text`. Throws std::invalid_argument naming the byte offset
// when `text` is not valid UTF-8 (truncated or overlong sequences, encoded surrogates, code
// points above U+10FFFF).
std::u16string Utf8ToUtf16(std::string_view text);

// Returns the UTF-8 form of `units`. Throws DecodeError naming the unit index when a surrogate
// is unpaired.
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace talver::net
