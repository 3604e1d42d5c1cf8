#pragma once
// Where the relay's UDP service plugs into talver-services. ServicesApp builds one
// RelayService through MakeRelayService(), calls Start() once before it prints its first line
// and Stop() once at shutdown. The relay runs its socket on the io_context it is given (its own
// thread; the HTTP API runs on another), reads allocations from the shared store and counts
// what it does in the shared metrics.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace talver::services {

class Metrics;
class Store;
class StoreHealth;

struct RelayContext {
    boost::asio::io_context* io = nullptr;  // runs the relay's socket and timers
    std::string listen_address;             // UDP address to bind ("127.0.0.1", "0.0.0.0", ...)
    std::uint16_t listen_port = 0;          // UDP port to bind; 0 picks a free one
    std::string public_host;                // host name devices are told (the endpoints' "host")
    std::string node_id;                    // this relay's node id, as allocations record it
    std::string certificate_file;           // PEM certificate chain the DTLS server presents
    std::string private_key_file;           // PEM private key of that certificate
    Store* store = nullptr;                 // allocations to check binds against
    const StoreHealth* store_health = nullptr;  // binds are refused at once while it is down
    Metrics* metrics = nullptr;                 // relay datagrams, bytes and refusals by cause
    std::ostream* log = nullptr;  // structured log lines (refusals, once per interval)
    std::chrono::milliseconds renew_every{15000};  // allocations in use are renewed this often
};

class RelayService {
  public:
    virtual ~RelayService() = default;
    // Binds the UDP socket and starts serving on context.io. Returns the bound UDP port.
    // Throws std::exception with a readable message when the socket cannot be bound or the
    // certificate cannot be loaded.
    virtual std::uint16_t Start(const RelayContext& context) = 0;
    // Tells connected peers the relay is going away, closes the socket and cancels the
    // relay's timers, so that context.io runs out of work. Called on the io thread.
    virtual void Stop() = 0;
};

// Returns the relay service of this build (defined in services/relay/).
std::unique_ptr<RelayService> MakeRelayService();

}  // namespace talver::services
