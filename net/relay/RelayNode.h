#pragma once
// One relay node without I/O: the DTLS server on one UDP socket (cookie exchange, sessions by
// source address) with the relay protocol inside every session. The owner of the socket feeds
// every datagram with its source (Receive), sends every datagram PollDatagram gives to the
// address it names, and calls OnTimer at NextDeadline(). Shutdown tells every device the relay
// is going and closes their sessions.

#include <optional>
#include <span>
#include <unordered_map>

#include "net/dtls/DtlsServer.h"
#include "net/relay/RelayServer.h"

namespace talver::net {

struct RelayNodeConfig {
    DtlsServerConfig dtls;    // sessions, limits, cookies
    RelayServerConfig relay;  // binding, forwarding, expiry
};

class RelayNode {
  public:
    // `context` (a server context) and `grants` outlive the node; `random` makes cookie
    // secrets and challenge nonces.
    RelayNode(const DtlsContext& context, RelayGrants& grants, RandomBytes random,
              RelayNodeConfig config = {});

    // Takes one datagram from `from`. Never throws for its content.
    void Receive(const PeerAddress& from, std::span<const uint8_t> datagram, TimePoint now);
    // Returns when OnTimer must next be called.
    std::optional<TimePoint> NextDeadline() const;
    // Runs the DTLS and relay timers due at `now`.
    void OnTimer(TimePoint now);
    // Sends Closing and close_notify to every device and forgets every session.
    void Shutdown(TimePoint now);

    // Returns the next datagram to send, std::nullopt when there is none.
    std::optional<DtlsServer::Outgoing> PollDatagram() { return dtls_.PollDatagram(); }

    const DtlsServer& Dtls() const { return dtls_; }
    const RelayServer& Relay() const { return relay_; }
    // Returns the relay records that could not be written to their session (too large for
    // the session's cipher, or the session was gone).
    uint64_t Unwritable() const { return unwritable_; }

  private:
    void Pump(TimePoint now);

    DtlsServer dtls_;
    RelayServer relay_;
    std::unordered_map<PeerAddress, RelaySessionId, PeerAddressHash> ids_;  // established
    std::unordered_map<RelaySessionId, PeerAddress> peers_;                 // the reverse
    RelaySessionId next_id_ = 1;  // the id of the next established session
    uint64_t unwritable_ = 0;     // see Unwritable()
};

}  // namespace talver::net
