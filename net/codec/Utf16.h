#pragma once
// Conversion between the program's UTF-8 text and the UTF-16 code units carried on the wire.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talver::net {

// Reads the UTF-8 sequence at byte `i` of `text` (i < text.size()). Returns its length and sets
// `cp` to its code point; returns 0 when the bytes there are no valid sequence (bad lead byte,
// truncated, overlong, a surrogate, above U+10FFFF), then `why` says which.
size_t Utf8SequenceAt(std::string_view text, size_t i, char32_t& cp, const char*& why);

// Returns the UTF-16 code units of `text`. Throws std::invalid_argument naming the byte offset
// when `text` is not valid UTF-8 (truncated or overlong sequences, encoded surrogates, code
// points above U+10FFFF).
std::u16string Utf8ToUtf16(std::string_view text);

// Returns the UTF-8 form of `units`. Throws DecodeError naming the unit index when a surrogate
// is unpaired.
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace talver::net
