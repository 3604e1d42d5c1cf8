#pragma once
// Whether the store answers, found out from a thread of its own so that no one who asks ever
// waits on the store: every second it pings the store and records how long the answer took.
// The store counts as up while its last answer is recent and the ping in flight (if any) is
// not overdue. Publishes talver_store_up and talver_store_latency_seconds.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace talver::services {

class Metrics;
class Store;

class StoreHealth {
  public:
    using Clock = std::chrono::steady_clock;

    // `store` and `metrics` outlive this object. The first ping goes at once.
    StoreHealth(Store& store, Metrics& metrics,
                std::chrono::milliseconds every = std::chrono::milliseconds(1000),
                std::chrono::milliseconds overdue = std::chrono::milliseconds(1500));
    // Stops the thread (after the ping it may be in).
    ~StoreHealth();
    StoreHealth(const StoreHealth&) = delete;
    StoreHealth& operator=(const StoreHealth&) = delete;

    // Returns whether the store answers now. Never waits.
    bool Up() const;

  private:
    void Run();

    Store& store_;
    Metrics& metrics_;
    std::chrono::milliseconds every_;
    std::chrono::milliseconds overdue_;
    std::atomic<bool> answered_{false};        // the last ping was answered
    std::atomic<Clock::rep> ping_started_{0};  // when the ping in flight began, 0 for none
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace talver::services
