#pragma once
// The networking layer of a device for a direct start, on the Qt event loop: the UDP transport,
// the channel layer over it, and a single-shot timer on the main thread that polls the layer at
// its next deadline. Datagrams read by the transport are handed to the layer and the layer is
// polled at once. Time is the steady clock; connection ids come from the system's CSPRNG.

#include <QTimer>
#include <memory>

#include "client/net/FaultInjector.h"
#include "client/net/RelayDatagramTransport.h"
#include "client/net/UdpDatagramTransport.h"
#include "core/platform/ChannelNetworkLayer.h"

namespace talver {

class Log;

class DirectNetwork {
  public:
    // `faults` apply to this device's outgoing datagrams. `log` outlives the object.
    explicit DirectNetwork(Log& log, FaultConfig faults = {}, net::ChannelConfig config = {});
    ~DirectNetwork();
    DirectNetwork(const DirectNetwork&) = delete;
    DirectNetwork& operator=(const DirectNetwork&) = delete;

    ChannelNetworkLayer& Layer() { return *layer_; }
    const ChannelNetworkLayer& Layer() const { return *layer_; }
    // Adds the relay transport the layer switches to on SetRelay; `caFile` as for
    // RelayDatagramTransport. Once, before a start.
    void EnableRelay(Log& log, const std::string& caFile);
    RelayDatagramTransport* Relay() { return relay_.get(); }
    UdpDatagramTransport& Transport() { return transport_; }
    const UdpDatagramTransport& Transport() const { return transport_; }

    // The time line of the layer.
    static net::TimePoint Now() { return net::ChannelClock::now(); }
    // Fills `out` from the system's cryptographic random generator.
    static void SystemRandom(std::span<uint8_t> out);

  private:
    void Arm();

    UdpDatagramTransport transport_;
    FaultConfig faults_;
    std::unique_ptr<RelayDatagramTransport> relay_;
    std::unique_ptr<ChannelNetworkLayer> layer_;
    QTimer timer_;  // wakes the layer at its next deadline
};

}  // namespace talver
