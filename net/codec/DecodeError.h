#pragma once
// The one error raised by every decoder of the networking layer for input it refuses.

#include <stdexcept>
#include <string>

namespace talver::net {

// Raised when bytes from the other device or the network are short, long or malformed. The
// message names the field and what was wrong with it; nothing was read out of bounds.
class DecodeError : public std::runtime_error {
  public:
    // What kind of refusal it was, for counters.
    enum class Kind {
        Malformed,  // a value out of its range or a structure that cannot be
        Truncated,  // the input ended inside a field
    };

    explicit DecodeError(const std::string& what, Kind kind = Kind::Malformed)
        : std::runtime_error(what), kind_(kind) {}

    // Returns whether the input was cut short or malformed.
    Kind kind() const { return kind_; }

  private:
    Kind kind_;  // see Kind
};

}  // namespace talver::net
