#pragma once
// The one error raised by every decoder of the networking layer for input it refuses.

#include <stdexcept>
#include <string>

namespace talver::net {

// Raised when bytes from the other device or the network are short, long or malformed. The
// message names the field and what was wrong with it; nothing was read out of bounds.
class DecodeError : public std::runtime_error {
  public:
    explicit DecodeError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace talver::net
