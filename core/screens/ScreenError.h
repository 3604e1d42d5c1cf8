#pragma once
// Error raised by the screens for states that only inconsistent data can produce (an exhausted
// pool of the screen layout, a piece state a picture cannot show, an unknown sound event). The
// message is Russian and names the offending values; the operation ends and the caller logs it.

#include <stdexcept>

namespace talver {

class ScreenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace talver
