#pragma once
// Builds the store --store names.

#include <memory>

#include "services/config/ServicesConfig.h"
#include "services/store/Store.h"

namespace talver::services {

// Returns a MemoryStore for "memory", a RedisStore connected to HOST:PORT for
// "redis://HOST:PORT", with the expiry times of `config`. Throws StoreError when Redis cannot
// be reached.
std::unique_ptr<Store> MakeStore(const ServicesConfig& config);

}  // namespace talver::services
