#pragma once
// Two networking layers joined in one process: a host and a client that exchange whole
// messages, in order, after an optional latency on a shared clock. Messages travel as the
// bytes the real codec writes. Used by tests and talver-cli to run a pair of devices.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/INetworkLayer.h"

namespace talver {

class Log;
class InMemoryLink;

class InMemoryNetworkLayer : public INetworkLayer {
  public:
    InMemoryNetworkLayer(InMemoryLink& link, bool hostEnd, Log& log);

    void SetDirect(const std::string& address, uint16_t port) override;
    // The relay is imagined here: the two ends stay joined, the transport reads as a relay.
    void SetRelay(const RelayServerData& data, bool asHost) override;
    TransportKind Transport() const override { return kind_; }
    bool StartHost() override;
    bool StartClient() override;
    void Shutdown() override;
    bool IsRunning() const override { return running_; }
    bool IsServer() const override { return running_ && asHost_; }
    bool IsHost() const override { return running_ && asHost_; }
    bool IsConnectedClient() const override { return running_ && !asHost_ && connected_; }
    uint64_t LocalClientId() const override { return hostEnd_ ? HOST_CLIENT_ID : CLIENT_CLIENT_ID; }
    void Send(std::vector<uint8_t> message) override;
    void HostLog(const std::string& line) override;

    std::string address = "127.0.0.1";  // as set by SetDirect (informational here)
    uint16_t port = 7777;
    RelayServerData relay;  // as set by SetRelay (informational here)

  private:
    friend class InMemoryLink;
    InMemoryLink& link_;
    bool hostEnd_;  // this end is the host's device
    Log& log_;
    bool running_ = false;
    bool asHost_ = false;
    bool connected_ = false;  // the other end is running and joined
    TransportKind kind_ = TransportKind::Direct;
};

class InMemoryLink {
  public:
    // nowMs: the shared clock that latency is measured on.
    InMemoryLink(std::function<double()> nowMs, Log& hostLog, Log& clientLog, double latencyMs = 0);

    InMemoryNetworkLayer& Host() { return *host_; }
    InMemoryNetworkLayer& Client() { return *client_; }

    // Delivers everything whose time has come; returns how many deliveries were made.
    size_t Pump();
    // Whether something is still in flight.
    bool Idle() const { return queue_.empty(); }
    // Bytes and messages carried so far.
    uint64_t MessagesCarried() const { return messages_; }
    uint64_t BytesCarried() const { return bytes_; }

  private:
    friend class InMemoryNetworkLayer;
    enum class Kind { Connect, Disconnect, Message, Log };
    struct InFlight {
        double dueMs;                // delivery time
        bool toHost;                 // direction
        Kind kind;                   // what is delivered
        std::vector<uint8_t> bytes;  // message bytes
        std::string line;            // forwarded log line
    };

    void Enqueue(bool toHost, Kind kind, std::vector<uint8_t> bytes = {}, std::string line = {});
    void Started(InMemoryNetworkLayer& end);
    void Stopped(InMemoryNetworkLayer& end);
    void Deliver(InFlight& item);

    std::function<double()> nowMs_;
    Log& hostLog_;
    double latencyMs_;
    std::unique_ptr<InMemoryNetworkLayer> host_, client_;
    std::deque<InFlight> queue_;
    uint64_t messages_ = 0, bytes_ = 0;
};

}  // namespace talver
