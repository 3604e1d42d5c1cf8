#pragma once
// A token bucket on the caller's time line: at most `burst` events at once, then one more every
// `interval`. The channel uses it for what a stranger can make it do (answers, log lines), so a
// flood of requests costs a bounded amount of sending and logging.

#include <cstdint>

#include "net/channel/ChannelConfig.h"

namespace talver::net {

class RateLimiter {
  public:
    // Starts full. A zero `burst` allows nothing; a zero `interval` allows everything.
    RateLimiter(uint32_t burst, Duration interval);

    // Returns whether one more event may happen at `now` (taking a token when it may); a denied
    // event is counted in Denied().
    bool Allow(TimePoint now);

    // Returns the events denied since the last call, and starts counting again.
    uint64_t TakeDenied();
    // Returns all events denied so far.
    uint64_t Denied() const { return denied_total_; }

  private:
    uint32_t burst_;             // largest number of tokens
    Duration interval_;          // time one token takes to come back
    uint32_t tokens_;            // tokens available at refilled_
    TimePoint refilled_{};       // when tokens_ was last brought up to date
    bool started_ = false;       // refilled_ is set
    uint64_t denied_ = 0;        // denied since the last TakeDenied
    uint64_t denied_total_ = 0;  // denied ever
};

}  // namespace talver::net
