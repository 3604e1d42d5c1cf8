/*
 * Finds or makes the key's bucket under one lock, then lets that bucket decide.
 */
#include "services/api/KeyedRateLimiter.h"

#include <cmath>

namespace talver::services {

// `rate` must be above zero, since it is a divisor; 20 gives a burst of 20 and an interval of 50
// ms.
KeyedRateLimiter::KeyedRateLimiter(double rate, std::size_t max_keys,
                                   std::function<net::TimePoint()> now)
    : burst_(static_cast<std::uint32_t>(std::ceil(rate))),
      interval_(
          std::chrono::duration_cast<net::Duration>(std::chrono::duration<double>(1.0 / rate))),
      max_keys_(max_keys),
      now_(now ? std::move(now) : [] { return net::ChannelClock::now(); }) {}

bool KeyedRateLimiter::Allow(const std::string& key) {
    net::TimePoint now = now_();
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        if (entries_.size() >= max_keys_) {
            std::erase_if(entries_, [&](const auto& item) {
                return now - item.second.last_used >= std::chrono::seconds(1);
            });
            if (entries_.size() >= max_keys_) {
                return false;  // every known key is busy: a flood of new keys waits
            }
        }
        found = entries_.emplace(key, Entry{net::RateLimiter(burst_, interval_), now}).first;
    }
    // Set even when the bucket then refuses, so a key that keeps asking is not forgotten and
    // cannot trade its drained bucket for a new one.
    found->second.last_used = now;
    return found->second.bucket.Allow(now);
}

}  // namespace talver::services
