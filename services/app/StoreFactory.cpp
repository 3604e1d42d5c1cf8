/*
 * Turns the settings' expiry times into durations and hands them to the one store the settings
 * select, which the caller then owns.
 */
#include "services/app/StoreFactory.h"

#include "services/store/MemoryStore.h"
#include "services/store/RedisStore.h"

namespace talver::services {

std::unique_ptr<Store> MakeStore(const ServicesConfig& config) {
    StoreTimes times;
    times.lobby_ttl = std::chrono::seconds(config.lobby_expiry_s);
    times.allocation_ttl = std::chrono::seconds(config.allocation_expiry_s);
    // An empty Redis() is what selects the memory store below; the token expiry and the connection
    // settings go to RedisStore alone.
    if (auto redis = config.Redis()) {
        return std::make_unique<RedisStore>(times, redis->host, redis->port,
                                            std::chrono::seconds(config.token_expiry_s),
                                            redis->user, redis->password,
                                            // the API threads, the renewer, the health check
                                            static_cast<std::size_t>(config.threads) + 2);
    }
    return std::make_unique<MemoryStore>(times);
}

}  // namespace talver::services
