#pragma once
// Keeps the allocations the relay serves alive in the store from a thread of its own, so that
// the relay's thread never waits on the store: Renew() only notes the allocation, the thread
// touches what was noted. A renewal the store could not take is kept and tried again a second
// later, so that a store that comes back catches up.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace talver::services {

class Store;

class AllocationRenewer {
  public:
    // `store` outlives this object. A renewal the store refused is tried again `retry_after`
    // later.
    explicit AllocationRenewer(Store& store,
                               std::chrono::milliseconds retry_after = std::chrono::seconds(1));
    // Stops the thread (after the store call it may be in).
    ~AllocationRenewer();
    AllocationRenewer(const AllocationRenewer&) = delete;
    AllocationRenewer& operator=(const AllocationRenewer&) = delete;

    // Notes that allocation `allocation_id` is in use. Never waits on the store.
    void Renew(const std::string& allocation_id);

    // Returns the renewals the store refused so far (each tried again later).
    std::uint64_t Failures() const { return failures_; }

  private:
    void Run();

    Store& store_;
    std::chrono::milliseconds retry_after_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> pending_;  // allocations noted and not yet touched
    bool stopping_ = false;
    std::atomic<std::uint64_t> failures_{0};
    std::thread thread_;
};

}  // namespace talver::services
