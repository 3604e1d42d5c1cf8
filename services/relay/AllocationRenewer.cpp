/*
 * Renew puts ids into a set under the mutex and wakes the worker thread, which swaps the set for
 * an empty one and touches each id in the store with the mutex released. An id noted several times
 * before a round is touched once. Ids that fail go back into the set for a later round.
 */
#include "services/relay/AllocationRenewer.h"

#include <vector>

#include "services/store/Store.h"

namespace talver::services {
AllocationRenewer::AllocationRenewer(Store& store, std::chrono::milliseconds retry_after)
    : store_(store), retry_after_(retry_after), thread_([this] { Run(); }) {}

AllocationRenewer::~AllocationRenewer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Run reads stopping_ between batches, so this waits for the batch in hand; ids still pending
    // are dropped.
    thread_.join();
}

void AllocationRenewer::Renew(const std::string& allocation_id) {
    {
        std::lock_guard lock(mutex_);
        pending_.insert(allocation_id);
    }
    wake_.notify_one();
}

void AllocationRenewer::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        std::set<std::string> batch;
        batch.swap(pending_);
        lock.unlock();
        std::vector<std::string> failed;
        for (const auto& id : batch) {
            try {
                store_.TouchAllocation(id);
            } catch (const std::exception&) {
                ++failures_;
                failed.push_back(id);
            }
        }
        lock.lock();
        if (!failed.empty()) {
            pending_.insert(failed.begin(), failed.end());
            // Only stopping_ ends this pause early. A Renew meanwhile can still add its id, as the
            // wait gives up the mutex, but does not shorten the pause.
            wake_.wait_for(lock, retry_after_, [this] { return stopping_; });
        }
    }
}

}  // namespace talver::services
