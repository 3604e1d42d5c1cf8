#pragma once
// An order of the match file's log given again: its message (as the log keeps it) decoded into
// the order of the table whose message it is, and issued by this device's exchange as its
// player would give it - checked, sent to the other device and applied. For rebuilding a match
// from its log.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace talver {

class Exchange;

class LoggedOrder {
  public:
    // Issues the order; the reason when the message names no order or does not decode.
    static std::optional<std::string> Reissue(Exchange& exchange, std::span<const uint8_t> message);
};

}  // namespace talver
