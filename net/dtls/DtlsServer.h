#pragma once
// The server end of DTLS for many clients on one socket, without I/O: sessions keyed by the
// datagram's source address. A datagram from an address without a session goes to the
// stateless DtlsListener (cookie exchange); only a ClientHello with a valid cookie makes a
// session, and only within the limits (sessions in all, per IP address, still handshaking).
// The owner feeds every datagram with its source (Receive), sends what PollDatagram gives
// to the address it names, and calls OnTimer at NextDeadline().
//
// Events: Established when a session's handshake completes; Record for every plaintext
// record; Ended when an established session closes, fails or is replaced. A client that
// restarts on the same address proves the address again with a cookie and gets a new session,
// but only once that new handshake completes: until then the established session goes on, so
// that a captured ClientHello replayed from a spoofed source ends nothing. Sessions that never
// complete the handshake within `handshake_timeout` are dropped silently.

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/dtls/DtlsCookieSecret.h"
#include "net/dtls/DtlsListener.h"
#include "net/dtls/DtlsSession.h"
#include "net/dtls/PeerAddress.h"

namespace talver::net {

struct DtlsServerConfig {
    DtlsSessionConfig session;                              // MTU and handshake timer start
    size_t max_sessions = 100000;                           // sessions in all
    size_t max_sessions_per_ip = 64;                        // sessions from one IP address
    size_t max_handshakes = 4096;                           // sessions still handshaking
    Duration handshake_timeout = std::chrono::seconds(10);  // a handshake must end within this
    Duration cookie_rotation = std::chrono::seconds(30);    // the cookie secret's life
};

enum class DtlsServerEventKind {
    Established,  // a session's handshake completed
    Record,       // a plaintext record arrived on a session
    Ended,        // an established session is gone (closed, failed or replaced)
};

struct DtlsServerEvent {
    DtlsServerEventKind kind = DtlsServerEventKind::Established;  // what happened
    PeerAddress peer;                                             // whose session
    std::vector<uint8_t> record;                                  // Record: the plaintext
    std::string reason;                                           // Ended: why
};

struct DtlsServerStats {
    uint64_t datagrams_in = 0;        // datagrams received
    uint64_t bytes_in = 0;            // bytes of datagrams_in
    uint64_t datagrams_out = 0;       // datagrams handed out to send
    uint64_t bytes_out = 0;           // bytes of datagrams_out
    uint64_t refused_sessions = 0;    // cookie-verified hellos over the session limit
    uint64_t refused_per_ip = 0;      // cookie-verified hellos over the per-IP limit
    uint64_t refused_handshakes = 0;  // cookie-verified hellos over the handshake limit
    uint64_t handshake_failures = 0;  // handshakes that failed
    uint64_t handshake_timeouts = 0;  // handshakes that did not finish in time
    uint64_t refused_records = 0;     // records OpenSSL dropped (forged, replayed, garbage)
    uint64_t replacements_begun = 0;  // cookie-verified hellos from an established address
    uint64_t sessions_replaced = 0;   // of those, handshakes that completed and replaced it
};

class DtlsServer {
  public:
    struct Outgoing {
        PeerAddress to;                 // where
        std::vector<uint8_t> datagram;  // what
    };

    // `context` is a server context and outlives the server; `random` makes cookie secrets.
    DtlsServer(const DtlsContext& context, RandomBytes random, DtlsServerConfig config = {});
    ~DtlsServer();
    DtlsServer(const DtlsServer&) = delete;
    DtlsServer& operator=(const DtlsServer&) = delete;

    // Takes one datagram from `from`. Never throws for its content.
    void Receive(const PeerAddress& from, std::span<const uint8_t> datagram, TimePoint now);
    // Sends `plaintext` as one record to `to`. Returns false when `to` has no established
    // session. Throws std::length_error when it is over the session's MaxPlaintext().
    bool Write(const PeerAddress& to, std::span<const uint8_t> plaintext);
    // Sends close_notify to `peer` and forgets its session (no Ended event).
    void Close(const PeerAddress& peer);
    // Closes every session.
    void CloseAll();

    // Returns the next datagram to send, std::nullopt when there is none.
    std::optional<Outgoing> PollDatagram();
    // Returns the next event, std::nullopt when there is none.
    std::optional<DtlsServerEvent> PollEvent();

    // Returns when OnTimer must next be called.
    std::optional<TimePoint> NextDeadline() const;
    // Retransmits handshake flights, drops handshakes out of time, rotates the cookie secret.
    void OnTimer(TimePoint now);

    // Returns the number of sessions (handshaking or established).
    size_t Sessions() const { return sessions_.size(); }
    // Returns the number of handshakes in progress (new sessions and replacements).
    size_t Handshakes() const { return handshaking_.size() + replacing_.size(); }
    // Returns the number of sessions from `ip` (PeerAddress::Ip()).
    size_t SessionsFrom(std::span<const uint8_t> ip) const;
    const DtlsServerStats& Stats() const { return stats_; }
    const DtlsListenerStats& ListenerStats() const { return listener_.Stats(); }

  private:
    struct Entry;
    using Map = std::unordered_map<PeerAddress, std::unique_ptr<Entry>, PeerAddressHash>;

    void Accept(const PeerAddress& from, SslPtr accepted, TimePoint now);
    void BeginReplacement(const PeerAddress& from, SslPtr accepted, TimePoint now);
    // Gives `datagram` to the established session `it`; returns whether it took it.
    bool Feed(Map::iterator it, std::span<const uint8_t> datagram, TimePoint now);
    void SettleReplacement(Map::iterator next);
    bool WithinLimits(const PeerAddress& from);
    void Settle(Map::iterator it);
    void Remove(Map::iterator it, const std::string& ended_reason);
    void Drain(const PeerAddress& to, DtlsSession& session);

    DtlsServerConfig config_;
    DtlsCookieSecret secret_;
    DtlsListener listener_;
    Map sessions_;   // by source address
    Map replacing_;  // handshakes that replace an established session once they complete
    std::unordered_set<PeerAddress, PeerAddressHash> handshaking_;  // not yet established
    std::unordered_map<std::string, size_t> per_ip_;                // sessions by IP address
    std::deque<Outgoing> out_;
    std::deque<DtlsServerEvent> events_;
    DtlsServerStats stats_;
};

}  // namespace talver::net
