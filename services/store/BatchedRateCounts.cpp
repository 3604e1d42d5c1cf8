/*
 * Counts a request under the lock, then either answers from local figures or takes the whole
 * unsent batch and sends it with the lock released. The store's answer becomes the base to which
 * later local requests are added.
 */
#include "services/store/BatchedRateCounts.h"

#include <algorithm>
#include <utility>

namespace talver::services {

RequestCount BatchedRateCounts::Known(const Entry& entry) {
    RequestCount known = entry.sent;
    known.address += entry.unsent;
    if (known.player) {
        known.player_requests += entry.unsent;
    }
    return known;
}

RequestCount BatchedRateCounts::Count(const std::string& address, const std::string& token,
                                      std::int64_t window) {
    std::string key = address;
    key.push_back('\n');  // in no address
    key += token;
    std::int64_t requests = 0;
    {
        std::lock_guard lock(mutex_);
        if (window != window_) {
            entries_.clear();
            window_ = window;
        }
        Entry& entry = entries_[key];
        ++entry.unsent;
        const std::int64_t total = entry.sent.player
                                       ? std::min(entry.sent.address, entry.sent.player_requests)
                                       : entry.sent.address;
        // With a smaller total of 80 the threshold is 10: nine requests are answered locally and
        // the tenth sends all ten.
        if (entry.unsent < std::max<std::int64_t>(1, total / 8)) {
            return Known(entry);
        }
        requests = std::exchange(entry.unsent, 0);
    }
    RequestCount sent;
    try {
        sent = send_(address, token, window, requests);
    } catch (...) {
        std::lock_guard lock(mutex_);
        // The failed batch goes back to be sent with a later request, unless the window has moved
        // on and its counts no longer matter.
        if (window == window_) {
            entries_[key].unsent += requests;
        }
        throw;
    }
    std::lock_guard lock(mutex_);
    if (window != window_) {
        return sent;
    }
    Entry& entry = entries_[key];
    entry.sent = sent;
    return Known(entry);
}

}  // namespace talver::services
