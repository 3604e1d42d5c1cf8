#pragma once
// Log lines cross the network in both forms: cut to a byte limit before sending, made safe to
// write into a log file after receiving.

#include <string>
#include <string_view>

namespace talver::net {

// Returns `text` cut to at most `max_bytes` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string_view text, size_t max_bytes);

// Returns `text` as one safe log line: invalid UTF-8 becomes U+FFFD, and line breaks and other
// control characters (C0, DEL, C1, U+2028, U+2029) become spaces, so a peer cannot forge lines.
std::string SanitizeLogLine(std::string_view text);

// Returns `text` as one visible line for showing or logging a text from the network (a program
// version, a player's name): invalid UTF-8 becomes U+FFFD, and every control character of
// SanitizeLogLine (tab included) is written as an escape: \n, \r, \t, \xNN or \uNNNN.
std::string EscapeControls(std::string_view text);

}  // namespace talver::net
