// The relay and the health check never wait on the store: renewals are made on the renewer's
// own thread and caught up after a failure, a bind is refused without asking a store known to
// be down, and the health check turns down while a ping is overdue.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "services/metrics/Metrics.h"
#include "services/relay/AllocationRenewer.h"
#include "services/relay/StoreGrants.h"
#include "services/store/MemoryStore.h"
#include "services/store/StoreHealth.h"

namespace talver::services {
namespace {

// A memory store that records who calls it, fails its first `failing_touches` renewals and,
// when `hold_pings` is set, holds each ping until released.
class WatchedStore : public MemoryStore {
  public:
    WatchedStore() : MemoryStore(StoreTimes{}) {}

    void TouchAllocation(const std::string& allocation_id) override {
        std::lock_guard lock(mutex);
        touch_threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        if (failing_touches > 0) {
            --failing_touches;
            throw StoreError("down");
        }
        touched.push_back(allocation_id);
    }

    std::optional<AllocationRecord> FindAllocationByIdBytes(const std::string&) override {
        std::lock_guard lock(mutex);
        ++finds;
        return std::nullopt;
    }

    void Ping() override {
        std::unique_lock lock(mutex);
        ++pings;
        changed.notify_all();
        if (ping_fails) throw StoreError("down");
        changed.wait(lock, [this] { return !hold_pings; });
    }

    // Waits until `done` holds (the mutex held while it is checked).
    template <typename Done>
    void WaitFor(Done done) {
        std::unique_lock lock(mutex);
        changed.wait(lock, done);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> touch_threads;
    std::vector<std::string> touched;
    int failing_touches = 0;
    int finds = 0;
    int pings = 0;
    bool ping_fails = false;
    bool hold_pings = false;
};

TEST(StoreWaitTest, RenewalsAreMadeOffTheCallersThreadAndCaughtUpAfterFailures) {
    struct Row {
        const char* name;
        int failing_touches;
    };
    for (const Row& row : {Row{"the store answers", 0}, Row{"the store fails twice", 2}}) {
        WatchedStore store;
        store.failing_touches = row.failing_touches;
        AllocationRenewer renewer(store, std::chrono::milliseconds(0));
        renewer.Renew("A");
        store.WaitFor([&] { return !store.touched.empty(); });
        std::lock_guard lock(store.mutex);
        EXPECT_EQ(store.touched, std::vector<std::string>{"A"}) << row.name;
        for (auto id : store.touch_threads) EXPECT_NE(id, std::this_thread::get_id()) << row.name;
        EXPECT_EQ(store.touch_threads.size(), static_cast<size_t>(row.failing_touches) + 1)
            << row.name;
        EXPECT_EQ(renewer.Failures(), static_cast<uint64_t>(row.failing_touches)) << row.name;
    }
}

TEST(StoreWaitTest, ABindIsRefusedWithoutAskingAStoreThatIsDown) {
    WatchedStore store;
    store.ping_fails = true;
    Metrics metrics;
    StoreHealth health(store, metrics, std::chrono::milliseconds(0));
    store.WaitFor([&] { return store.pings > 0; });
    StoreGrants grants(store, "node", &health);
    const std::vector<uint8_t> id(16, 1);
    EXPECT_FALSE(grants.Find(id, net::RelayRole::Host).has_value());
    EXPECT_EQ(grants.StoreFailures(), 1u);
    std::lock_guard lock(store.mutex);
    EXPECT_EQ(store.finds, 0);
}

TEST(StoreWaitTest, HealthIsDownWhileAPingIsOverdueAndUpOnceAnswered) {
    {
        WatchedStore store;
        store.hold_pings = true;
        Metrics metrics;
        StoreHealth health(store, metrics, std::chrono::milliseconds(0),
                           std::chrono::milliseconds(0));
        store.WaitFor([&] { return store.pings > 0; });
        EXPECT_FALSE(health.Up());  // the ping is held: the caller did not wait for it
        std::lock_guard lock(store.mutex);
        store.hold_pings = false;
        store.changed.notify_all();
    }
    WatchedStore store;
    Metrics metrics;
    StoreHealth health(store, metrics, std::chrono::milliseconds(0), std::chrono::hours(1));
    store.WaitFor([&] { return store.pings > 1; });  // the first was answered
    EXPECT_TRUE(health.Up());
    EXPECT_NE(metrics.Render(0, 0).find("talver_store_up 1"), std::string::npos);
}

}  // namespace
}  // namespace talver::services
