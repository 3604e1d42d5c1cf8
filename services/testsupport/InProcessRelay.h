#pragma once
// Test and benchmark helper: the relay service of talver-services running in this process on
// 127.0.0.1 (a free port), with a memory store, its own certificates and its own io thread;
// and allocations made in its store as the API makes them.

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "net/crypto/SystemRandom.h"
#include "net/relay/RelayClient.h"
#include "services/metrics/Metrics.h"
#include "services/relay/RelayService.h"
#include "services/store/MemoryStore.h"
#include "services/testsupport/StallableStore.h"

namespace talver::services::test {

// Both sides of one joined allocation.
struct JoinedAllocation {
    net::RelayCredentials host;
    net::RelayCredentials client;
};

// Returns the credentials of the allocation Allocate(seed) makes, without a relay.
JoinedAllocation SeededAllocation(uint32_t seed);

class InProcessRelay {
  public:
    // Writes its certificates into `dir` (a fresh temporary folder when empty), which it
    // removes at the end.
    // The relay renews the allocations in use every `renew_every`.
    explicit InProcessRelay(std::string dir = "",
                            std::chrono::milliseconds renew_every = std::chrono::seconds(15));
    ~InProcessRelay();

    // Returns a new allocation served by this relay, joined by a client. With a `seed`, its
    // ids, keys and connection data are those of SeededAllocation(seed).
    JoinedAllocation Allocate(std::optional<uint32_t> seed = std::nullopt);
    // Stops the relay service (it tells its devices) and waits for its thread to end.
    void Stop();

    uint16_t Port() const { return port_; }
    // The CA file the devices trust ("localhost" and 127.0.0.1 are in the certificate).
    std::string CaFile() const { return (dir_ / "ca.pem").string(); }
    // The relay's store; Store().Stall(true) makes it stall as a stopped Redis does.
    StallableStore& Store() { return store_; }
    Metrics& Meters() { return metrics_; }
    // Returns what the relay has logged so far (read only after Stop).
    std::string Log() const { return log_.str(); }

  private:
    struct Io;

    std::filesystem::path dir_;
    StallableStore store_;
    Metrics metrics_;
    std::ostringstream log_;
    std::unique_ptr<Io> io_;
    std::unique_ptr<RelayService> relay_;
    std::thread thread_;
    uint16_t port_ = 0;
    int allocations_ = 0;
};

}  // namespace talver::services::test
