#pragma once
// The relay as a datagram transport of the channel networking layer: UDP to the relay's DTLS
// endpoint (UdpDatagramTransport as a client), a DTLS session that checks the relay's
// certificate against the trusted CA and its host name, and inside it the relay's bind
// (net/relay RelayClient) proving this device's allocation key. Once bound, each datagram of
// the channel travels as one relay payload to the other device. Datagrams sent before the bind
// stands are dropped (the channel sends again). A refusal, the relay's close or a failed
// handshake is logged and the session is opened again, at once and then after growing waits
// (up to REOPEN_MOST), with the same allocation, until the owner closes the transport: the
// channel above waits out the gap as for a dropped link. The relay's closing word is read
// before the DTLS close that follows it, so that its reason is the one logged.
//
// Only trouble with the relay session itself opens a new one, never the other device's
// silence (on a lossy link seconds without a word from it are common, and binding again would
// only lose more): the relay client probes a quiet relay and ends a bound session the relay
// no longer answers (net::RelayClientEventKind::Silent), e.g. after it forgot the session
// during an outage or this device's address changed. A session whose DTLS handshake has not
// completed within REJOIN_UNBOUND is replaced: by then the relay has dropped that handshake
// and would never answer its retransmissions.
//
// Received payloads go to OnDatagram one by one, then OnReceived once for the batch.

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "client/net/FaultInjector.h"
#include "client/net/UdpDatagramTransport.h"
#include "core/platform/DatagramTransport.h"
#include "net/dtls/DtlsContext.h"
#include "net/dtls/DtlsSession.h"
#include "net/relay/RelayClient.h"

namespace talver {

class Log;

class RelayDatagramTransport : public DatagramTransport {
  public:
    static constexpr std::chrono::milliseconds REOPEN_FIRST{200};
    static constexpr std::chrono::milliseconds REOPEN_MOST{4000};
    // As long as the relay gives a handshake (DtlsServerConfig::handshake_timeout).
    static constexpr std::chrono::milliseconds REJOIN_UNBOUND{10000};
    // The DTLS handshake's retransmit wait starts at HANDSHAKE_RETRANSMIT_FIRST and doubles up
    // to HANDSHAKE_RETRANSMIT_MOST only: on a lossy link a flight is often lost several times,
    // and all of it must arrive before the relay gives up the handshake.
    static constexpr std::chrono::milliseconds HANDSHAKE_RETRANSMIT_FIRST{500};
    static constexpr std::chrono::milliseconds HANDSHAKE_RETRANSMIT_MOST{1000};

    // `caFile`: PEM roots the relay's certificate must chain to; empty for the platform's.
    RelayDatagramTransport(Log& log, std::string caFile, FaultConfig faults = {});
    ~RelayDatagramTransport() override;
    RelayDatagramTransport(const RelayDatagramTransport&) = delete;
    RelayDatagramTransport& operator=(const RelayDatagramTransport&) = delete;

    // The allocation to bind with, before Open; `asHost` for the allocation's maker. While
    // open, the session moves onto it at once.
    void Configure(const RelayServerData& data, bool asHost) override;

    // Opens UDP towards the relay at `address`:`port` (the endpoint the services named; also
    // the name its certificate must carry) and starts the DTLS handshake. `role` is the
    // channel's; towards the relay both ends are DTLS clients.
    std::optional<std::string> Open(Role role, const std::string& address, uint16_t port) override;
    void Close() override;
    void Send(std::span<const uint8_t> datagram) override;
    TransportKind Kind() const override { return TransportKind::Relay; }
    // What one relay payload holds.
    size_t MaxDatagram() const override { return net::kMaxRelayPayload; }

    std::function<bool(std::span<const uint8_t>)> OnDatagram;
    std::function<void()> OnReceived;
    // The relay refused the bind for an allocation it does not know, or ended the session as
    // the allocation was gone; the session is still opened again as after any refusal.
    std::function<void()> OnAllocationLost;

    bool Bound() const { return relay_ && relay_->Bound(); }
    bool PeerPresent() const { return relay_ && relay_->PeerPresent(); }
    const UdpDatagramTransport& Udp() const { return udp_; }
    // Sessions opened again after the first (a closed, refused, silent or stuck relay session).
    uint64_t Reopens() const { return reopens_; }

  private:
    void OnUdp(std::span<const uint8_t> datagram);
    void Pump();
    void Fail(const std::string& why, bool closeFirst = false);
    bool PollRelayEvents();
    void Arm();
    void OpenSession();
    void EndSession();
    void Reopen(std::chrono::milliseconds after);
    void Watch();

    Log& log_;
    std::string caFile_;
    UdpDatagramTransport udp_;
    std::optional<net::RelayCredentials> credentials_;
    std::optional<net::DtlsContext> context_;
    std::unique_ptr<net::DtlsSession> dtls_;
    std::unique_ptr<net::RelayClient> relay_;
    QTimer timer_;
    QTimer reopen_;           // opens the session again after a failure
    QTimer watch_;            // looks for a stuck handshake, once a second
    bool delivered_ = false;  // payloads were handed over in this batch
    bool wanted_ = false;     // opened by the owner and not closed
    std::string address_;
    uint16_t port_ = 0;
    std::chrono::milliseconds reopenWait_ = REOPEN_FIRST;
    net::TimePoint lastOpen_{};  // when the session was last opened
    uint64_t reopens_ = 0;
};

}  // namespace talver
