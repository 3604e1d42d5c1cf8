#pragma once
// Rate-limit counts kept in a store that several processes share, sent there in batches: a
// request is counted in the process at once and the process's counts go to the shared store
// now and then, so that most requests make no round trip. What one process counts it always
// sees exactly; what the others counted it sees when it last sent its own. A count is sent
// when it has grown by an eighth since the last send (at once while it is under 16), so the
// counts the others miss stay under an eighth of the total, and a client near a small limit
// is counted exactly. Counts are per one-second window. Safe to call from any thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "services/store/Store.h"

namespace talver::services {

class BatchedRateCounts {
  public:
    // Adds `requests` requests of `address` and, when `token` signs a player in, of that
    // player, to window `window` in the shared store; returns the totals there, these too.
    using Send = std::function<RequestCount(const std::string& address, const std::string& token,
                                            std::int64_t window, std::int64_t requests)>;

    explicit BatchedRateCounts(Send send) : send_(std::move(send)) {}

    // Counts one request of `address` with `token` (may be empty) in window `window` and
    // returns the counts as known here (see above). Throws what the sending throws.
    RequestCount Count(const std::string& address, const std::string& token, std::int64_t window);

  private:
    struct Entry {
        std::int64_t unsent = 0;  // requests counted here and not sent yet
        RequestCount sent;        // the totals the store answered the last send with
    };

    // The totals of `entry` as known here. Mutex held.
    static RequestCount Known(const Entry& entry);

    Send send_;
    std::mutex mutex_;
    std::int64_t window_ = -1;                        // the window `entries_` count
    std::unordered_map<std::string, Entry> entries_;  // by address and token
};

}  // namespace talver::services
