/*
 * Pings the store in a loop on a thread of its own, keeps the outcome in two atomics and publishes
 * it as gauges. Up reads only those atomics and takes no lock. The mutex guards just the stop
 * flag, which the destructor sets to cut short the pause between pings.
 */
#include "services/store/StoreHealth.h"

#include "services/metrics/Metrics.h"
#include "services/store/Store.h"

namespace talver::services {

StoreHealth::StoreHealth(Store& store, Metrics& metrics, std::chrono::milliseconds every,
                         std::chrono::milliseconds overdue)
    : store_(store), metrics_(metrics), every_(every), overdue_(overdue), thread_([this] {
          Run();
      }) {}

StoreHealth::~StoreHealth() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool StoreHealth::Up() const {
    const auto started = ping_started_.load();
    // With the default 1500 ms, a ping begun 1600 ms ago reports the store down, though answered_
    // may still be true from the ping before.
    if (started != 0 && Clock::now().time_since_epoch().count() - started >
                            std::chrono::duration_cast<Clock::duration>(overdue_).count()) {
        return false;
    }
    return answered_;
}

void StoreHealth::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        const auto start = Clock::now();
        ping_started_ = start.time_since_epoch().count();
        bool answered = true;
        try {
            store_.Ping();
        } catch (const std::exception&) {
            answered = false;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The answer is stored before the start time is cleared, so a caller of Up that sees 0
        // does not read the previous ping's result.
        answered_ = answered;
        ping_started_ = 0;
        metrics_.SetGauge("talver_store_up", "1 when the store answered its last ping, else 0",
                          answered ? 1 : 0);
        if (answered) {
            metrics_.SetGauge("talver_store_latency_seconds",
                              "Time the store took to answer its last ping", seconds);
        }
        lock.lock();
        wake_.wait_for(lock, every_, [this] { return stopping_; });
    }
}

}  // namespace talver::services
