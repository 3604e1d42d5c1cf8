#pragma once
// Header texts of a mail: non-ASCII words encoded so that any mail system carries them.

#include <string>

namespace talver {

// Base64 of the bytes of `text` (OpenSSL's encoder).
std::string Base64(const std::string& text);

// `text` as it may stand in a header: unchanged when plain ASCII without controls, else one
// RFC 2047 encoded word in UTF-8 and Base64.
std::string HeaderText(const std::string& text);

// Whether the text may stand in a header as it is: no line break or other control character.
bool IsSafeHeaderValue(const std::string& text);

}  // namespace talver
