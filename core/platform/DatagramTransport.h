#pragma once
// What the channel networking layer needs of the wire: a way to put one datagram towards the
// other device. Plain UDP for the direct start and a DTLS session to the relay are both
// transports; the layer above them is the same. Datagrams that arrive are not read here: the
// transport's owner hands them to the layer (ChannelNetworkLayer::Receive) and then polls it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/platform/INetworkLayer.h"

namespace talver {

class DatagramTransport {
  public:
    // Which end of the connection the transport serves.
    enum class Role {
        Host,    // waits at the endpoint for the client's datagrams and answers their sender
        Client,  // sends to the endpoint
    };

    virtual ~DatagramTransport() = default;

    // Opens the transport: a host at the endpoint it listens on, a client towards the host (a
    // relay transport towards the relay). Returns an error text when it cannot open, nullopt
    // when it did. Opening an open transport reopens it.
    virtual std::optional<std::string> Open(Role role, const std::string& address,
                                            uint16_t port) = 0;
    // Closes the transport; nothing is sent or received afterwards. Safe when closed.
    virtual void Close() = 0;
    // Puts one datagram on the wire. Never throws: a datagram that cannot go is lost, and the
    // channel above sends it again.
    virtual void Send(std::span<const uint8_t> datagram) = 0;
    // Puts one datagram towards the sender of the datagram being handed over right now, without
    // taking that sender for the peer: how a host tells a stranger that it is busy. Called only
    // while a received datagram is being handed over; a transport with one possible sender (a
    // client, a relay session) sends it like Send.
    virtual void Reply(std::span<const uint8_t> datagram) { Send(datagram); }
    // Direct or relay.
    virtual TransportKind Kind() const = 0;
    // The largest datagram it carries whole; the channel sends none larger.
    virtual size_t MaxDatagram() const { return SIZE_MAX; }
    // A relay transport takes the allocation to bind with here, before Open, or while open to
    // move its session onto another allocation; others ignore it.
    virtual void Configure(const RelayServerData& /*data*/, bool /*asHost*/) {}
};

}  // namespace talver
