/*
 * Decides per key whether a request may pass. Allow finds or creates the key's bucket, has Refill
 * top it up for the time gone by, then takes one token if a whole one is there. One mutex guards
 * the table and its buckets.
 */
#include "services/api/RateLimiter.h"

#include <algorithm>
#include <chrono>

namespace talver::services {
namespace {

std::int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RateLimiter::RateLimiter(double rate, std::size_t max_keys, std::function<std::int64_t()> now_ms)
    : rate_(rate), max_keys_(max_keys), now_ms_(now_ms ? std::move(now_ms) : SteadyNowMs) {}

void RateLimiter::Refill(Bucket& bucket, std::int64_t now) const {
    double elapsed_s = static_cast<double>(now - bucket.updated_ms) / 1000.0;
    // At rate 5, a bucket holding 1 token has 1 + 0.4 * 5 = 3 after 400 ms; the cap stops an idle
    // key from saving up more than rate_.
    bucket.tokens = std::min(rate_, bucket.tokens + elapsed_s * rate_);
    bucket.updated_ms = now;
}

bool RateLimiter::Allow(const std::string& key) {
    std::int64_t now = now_ms_();
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= max_keys_ && buckets_.find(key) == buckets_.end()) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            Refill(it->second, now);
            // Dropping a full bucket loses nothing, since a key that returns starts with rate_
            // tokens anyway.
            it = it->second.tokens >= rate_ ? buckets_.erase(it) : std::next(it);
        }
        if (buckets_.size() >= max_keys_) {
            return false;  // every known key is busy: a flood of new keys waits
        }
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{rate_, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        Refill(bucket, now);
    }
    if (bucket.tokens < 1.0) {
        return false;
    }
    bucket.tokens -= 1.0;
    return true;
}

}  // namespace talver::services
