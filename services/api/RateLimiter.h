#pragma once
// Token buckets by key (an address or a token): each key may make `rate` requests a second,
// with bursts up to one second's worth. The table is bounded: when it grows past its limit,
// keys whose buckets have refilled are forgotten. Safe from several threads.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace talver::services {

class RateLimiter {
  public:
    // `now_ms` returns the current time in ms (a steady clock by default; tests pass a fake).
    explicit RateLimiter(double rate, std::size_t max_keys = 100000,
                         std::function<std::int64_t()> now_ms = {});

    // Returns whether `key` may make one more request now, and counts it when it may.
    bool Allow(const std::string& key);

  private:
    struct Bucket {
        double tokens = 0;            // requests it may make now
        std::int64_t updated_ms = 0;  // when `tokens` was last refilled
    };
    void Refill(Bucket& bucket, std::int64_t now) const;

    double rate_;
    std::size_t max_keys_;
    std::function<std::int64_t()> now_ms_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace talver::services
