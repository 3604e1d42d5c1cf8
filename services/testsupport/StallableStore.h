#pragma once
// Test helper: a memory store that can be made to stall, as a Redis stopped with SIGSTOP
// does: while stalled, the calls the relay makes (finding and renewing allocations) wait
// until it goes on. Counts the renewals it served.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "services/store/MemoryStore.h"

namespace talver::services::test {

class StallableStore : public MemoryStore {
  public:
    StallableStore() : MemoryStore(StoreTimes{}) {}

    // Makes the relay's calls wait (true) or go on (false).
    void Stall(bool stalled) {
        {
            std::lock_guard lock(mutex_);
            stalled_ = stalled;
        }
        resumed_.notify_all();
    }

    // Returns the renewals served so far.
    uint64_t Renewals() {
        std::lock_guard lock(mutex_);
        return renewals_;
    }

    void TouchAllocation(const std::string& allocation_id) override {
        Wait();
        {
            std::lock_guard lock(mutex_);
            ++renewals_;
        }
        MemoryStore::TouchAllocation(allocation_id);
    }

    std::optional<AllocationRecord> FindAllocationByIdBytes(const std::string& id) override {
        Wait();
        return MemoryStore::FindAllocationByIdBytes(id);
    }

  private:
    void Wait() {
        std::unique_lock lock(mutex_);
        resumed_.wait(lock, [this] { return !stalled_; });
    }

    std::mutex mutex_;
    std::condition_variable resumed_;
    bool stalled_ = false;
    uint64_t renewals_ = 0;
};

}  // namespace talver::services::test
