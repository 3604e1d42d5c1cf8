#pragma once
// Plain UDP for the direct start, over QUdpSocket on the Qt event loop. The host binds the
// endpoint's address and port and answers the sender of the last datagram its owner accepted
// (so a stray or forged datagram cannot steer its answers); the client binds an ephemeral port
// and talks to the endpoint only, ignoring datagrams from anywhere else. Outgoing datagrams can
// pass through seeded fault injection (loss, duplication, reordering, delay, jitter and
// damage), and an outage cuts both ways for a while (timed from the transport's making).
//
// Received datagrams go to OnDatagram one by one, then OnReceived once for the batch.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/net/FaultInjector.h"
#include "core/platform/DatagramTransport.h"

namespace talver {

class UdpDatagramTransport : public DatagramTransport {
  public:
    // Largest datagram read; longer ones are cut by the socket and refused by the channel.
    static constexpr qint64 MAX_DATAGRAM = 65536;

    explicit UdpDatagramTransport(FaultConfig faults = {});
    ~UdpDatagramTransport() override;
    UdpDatagramTransport(const UdpDatagramTransport&) = delete;
    UdpDatagramTransport& operator=(const UdpDatagramTransport&) = delete;

    // Host: binds `address`:`port`. Client: binds an ephemeral port and addresses the host.
    // `address` is an IPv4 or IPv6 literal or a host name (looked up, blocking). Returns the
    // error text when the address is unusable or the port cannot be bound.
    std::optional<std::string> Open(Role role, const std::string& address, uint16_t port) override;
    void Close() override;
    void Send(std::span<const uint8_t> datagram) override;
    // Writes to the sender of the datagram being handed to OnDatagram (no fault injection:
    // answers to strangers are not part of the link being tried).
    void Reply(std::span<const uint8_t> datagram) override;
    TransportKind Kind() const override { return TransportKind::Direct; }

    // Set by the owner. Takes one datagram from the peer (on a host: from anyone) and returns
    // whether it was accepted; a host then answers that sender.
    std::function<bool(std::span<const uint8_t>)> OnDatagram;
    // Set by the owner: the datagrams that were waiting have been handed over.
    std::function<void()> OnReceived;

    // The bound port (a host's listening port), 0 when closed.
    uint16_t LocalPort() const;
    bool IsOpen() const { return socket_ != nullptr; }
    const FaultInjector& Faults() const { return faults_; }

    struct Counters {
        uint64_t written = 0;   // datagrams handed to the socket
        uint64_t unsent = 0;    // dropped: no peer yet, or the socket refused them
        uint64_t received = 0;  // datagrams read and handed over
        uint64_t ignored = 0;   // datagrams from a sender that is not the host (client)
        uint64_t replies = 0;   // answers written to a datagram's sender (host)
    };
    const Counters& Stats() const { return counters_; }

  private:
    void ReadPending();
    void Write(const QByteArray& datagram);
    void ArmDelayed();
    void FlushDelayed();

    FaultInjector faults_;
    std::unique_ptr<QUdpSocket> socket_;
    std::vector<std::unique_ptr<QUdpSocket>> retired_;  // closed sockets, deleted from the loop
    Role role_ = Role::Host;
    QHostAddress peer_;                          // where datagrams go
    quint16 peerPort_ = 0;                       // 0 while a host has no client yet
    QHostAddress sender_;                        // sender of the datagram being handed over
    quint16 senderPort_ = 0;                     // its port; 0 outside OnDatagram
    QElapsedTimer clock_;                        // time line of delayed datagrams and the outage
    QTimer delayTimer_;                          // fires when the next delayed datagram is due
    std::multimap<qint64, QByteArray> delayed_;  // by due time on clock_, in ms
    Counters counters_;
};

}  // namespace talver
