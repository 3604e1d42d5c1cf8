/*
 * Refills lazily: Allow() first turns the time since the last refill into tokens, then takes one
 * or counts a denial.
 */
#include "net/channel/RateLimiter.h"

namespace talver::net {

RateLimiter::RateLimiter(uint32_t burst, Duration interval)
    : burst_(burst), interval_(interval), tokens_(burst) {}

bool RateLimiter::Allow(TimePoint now) {
    // With a zero `burst` the refill below is skipped, so a zero interval is never divided by.
    if (burst_ > 0 && interval_ <= Duration::zero()) return true;
    if (!started_) {
        started_ = true;
        refilled_ = now;
    }
    if (tokens_ < burst_ && now > refilled_) {
        const auto earned = static_cast<uint64_t>((now - refilled_) / interval_);
        if (earned >= burst_ - tokens_) {
            tokens_ = burst_;
            refilled_ = now;
        } else {
            tokens_ += static_cast<uint32_t>(earned);
            // Only whole intervals are spent: at 10 ms per token, 25 ms earn two tokens and 5 ms
            // carry over.
            refilled_ += interval_ * static_cast<int64_t>(earned);
        }
    }
    if (tokens_ == burst_ && now > refilled_) refilled_ = now;  // a full bucket earns nothing
    if (tokens_ > 0) {
        --tokens_;
        return true;
    }
    ++denied_;
    ++denied_total_;
    return false;
}

uint64_t RateLimiter::TakeDenied() {
    const uint64_t denied = denied_;
    denied_ = 0;
    return denied;
}

}  // namespace talver::net
