#pragma once
// A fixed set of Redis connections shared by the threads of one process: each store call
// leases one for its commands and gives it back, so that API threads, the relay's renewals and
// the health check do not queue behind one connection. Safe from several threads.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "services/store/RedisConnection.h"

namespace talver::services {

class RedisPool {
  public:
    // A connection held by one caller until the lease ends.
    class Lease {
      public:
        Lease(RedisPool& pool, std::unique_ptr<RedisConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        RedisConnection& operator*() { return *connection_; }
        RedisConnection* operator->() { return connection_.get(); }

      private:
        RedisPool* pool_;
        std::unique_ptr<RedisConnection> connection_;
    };

    // Makes `size` connections with `make` (they connect on their first command).
    RedisPool(std::size_t size, const std::function<std::unique_ptr<RedisConnection>()>& make);

    // Returns a free connection, waiting for one while all are leased.
    Lease Take();

  private:
    void Give(std::unique_ptr<RedisConnection> connection);

    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<RedisConnection>> free_;
};

}  // namespace talver::services
