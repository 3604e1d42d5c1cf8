/*
 * Lends out Redis connections: Take hands over the most recently returned one or waits, and the
 * lease's destructor returns it through Give, which wakes one waiting thread.
 */
#include "services/store/RedisPool.h"

namespace talver::services {

RedisPool::Lease::~Lease() {
    // A moved-from lease holds null and gives nothing back.
    if (connection_) pool_->Give(std::move(connection_));
}

RedisPool::RedisPool(std::size_t size,
                     const std::function<std::unique_ptr<RedisConnection>()>& make) {
    // A size of 0 still makes one connection, or Take would wait forever.
    for (std::size_t i = 0; i < std::max<std::size_t>(size, 1); ++i) free_.push_back(make());
}

RedisPool::Lease RedisPool::Take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !free_.empty(); });
    auto connection = std::move(free_.back());
    free_.pop_back();
    return Lease(*this, std::move(connection));
}

void RedisPool::Give(std::unique_ptr<RedisConnection> connection) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(connection));
    }
    freed_.notify_one();
}

}  // namespace talver::services
