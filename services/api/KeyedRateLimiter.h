#pragma once
// One token bucket (net::RateLimiter) per key, an address or a player: each key may make
// `rate` requests a second, in bursts of up to one second's worth. The table is bounded: when
// it is full, keys unused for a second (whose buckets are full again) are forgotten, and while
// none can be, new keys are refused. Safe from several threads.

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "net/channel/RateLimiter.h"

namespace talver::services {

class KeyedRateLimiter {
  public:
    // `now` returns the current time (the steady clock by default; tests pass a fake).
    explicit KeyedRateLimiter(double rate, std::size_t max_keys = 100000,
                              std::function<net::TimePoint()> now = {});

    // Returns whether `key` may make one more request now, and counts it when it may.
    bool Allow(const std::string& key);

  private:
    struct Entry {
        net::RateLimiter bucket;   // the key's bucket
        net::TimePoint last_used;  // when the key last asked
    };

    std::uint32_t burst_;
    net::Duration interval_;
    std::size_t max_keys_;
    std::function<net::TimePoint()> now_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace talver::services
