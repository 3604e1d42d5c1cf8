#pragma once
// The device's side of the relay wire protocol, without I/O. It rides inside an established
// DTLS session to the relay: the owner writes every record from PollRecord into the session,
// hands every plaintext record read from it to Receive, and calls OnTimer at NextDeadline().
//
// Start sends Hello (again every `retry` until answered); the challenge is answered with a
// Bind proving the allocation key (sent again every `retry` until answered); Bound opens the
// slot. Then Send wraps payloads as Data, Receive unwraps the peer's, and a Keepalive goes out
// after `keepalive` without sending, so that the relay does not expire a quiet device. A
// refusal, the relay's Closing or no answer within `bind_timeout` ends the session (an event
// says which); the owner then closes the DTLS session.
//
// The relay's own silence. The relay answers a bound session's Keepalive with one of its own.
// Once nothing at all has come from the relay for `probe`, a Keepalive goes out every
// `probe`; after `silence` without a record from the relay the session is over (Silent): the
// relay is gone, has forgotten the session, or no longer reaches this device. The other
// device's silence alone never ends the session, since the relay answers the probes.

#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "net/channel/ChannelConfig.h"
#include "net/relay/RelayWire.h"

namespace talver::net {

// What the allocation service handed this device.
struct RelayCredentials {
    RelayRole role = RelayRole::Host;           // host (made the allocation) or client (joined)
    std::vector<uint8_t> allocation_id;         // allocationIdBytes
    std::vector<uint8_t> key;                   // key (never sent)
    std::vector<uint8_t> connection_data;       // connectionData
    std::vector<uint8_t> host_connection_data;  // a client's hostConnectionData; empty for a host
};

struct RelayClientConfig {
    Duration retry = std::chrono::milliseconds(500);   // Hello or Bind resent after this silence
    Duration bind_timeout = std::chrono::seconds(10);  // binding given up after this
    Duration keepalive = std::chrono::seconds(10);     // Keepalive after sending nothing this long
    Duration probe = std::chrono::seconds(1);  // Keepalive every this long while the relay is quiet
    // Bound session over after nothing from the relay this long; zero: never.
    Duration silence = std::chrono::seconds(8);
};

enum class RelayClientEventKind {
    Bound,       // the slot is held; `peer_present` says whether the other side is there
    PeerJoined,  // the other side bound
    PeerLeft,    // the other side left or expired
    Refused,     // the relay refused the bind; `refusal` says why; the session is over
    Closed,      // the relay ended the session; `close_reason` says why
    TimedOut,    // no answer within bind_timeout; the session is over
    Silent,      // bound, but nothing from the relay for `silence`; the session is over
};

struct RelayClientEvent {
    RelayClientEventKind kind = RelayClientEventKind::Bound;     // what happened
    bool peer_present = false;                                   // Bound: the peer is there
    RelayRefusal refusal = RelayRefusal::Malformed;              // Refused: why
    RelayCloseReason close_reason = RelayCloseReason::Shutdown;  // Closed: why
};

class RelayClient {
  public:
    // Throws std::invalid_argument when the credentials cannot make a bind (empty id, or a
    // field over its bound).
    explicit RelayClient(RelayCredentials credentials, RelayClientConfig config = {});

    // Sends Hello. Call once, when the DTLS session is established.
    void Start(TimePoint now);
    // Takes one plaintext record from the relay. Never throws: what cannot be decoded, or
    // does not fit the state, is counted and dropped.
    void Receive(std::span<const uint8_t> record, TimePoint now);
    // Queues `payload` for the peer. Returns false when not bound (nothing is queued).
    // Throws std::length_error when it is over kMaxRelayPayload.
    bool Send(std::span<const uint8_t> payload, TimePoint now);
    // Tells the relay this device leaves; nothing more is sent.
    void Leave();

    // Returns the next record for the DTLS session, std::nullopt when there is none.
    std::optional<std::vector<uint8_t>> PollRecord();
    // Returns the next payload from the peer, std::nullopt when there is none.
    std::optional<std::vector<uint8_t>> ReadPayload();
    // Returns the next event, std::nullopt when there is none.
    std::optional<RelayClientEvent> PollEvent();

    // Returns when OnTimer must next be called, std::nullopt when nothing waits.
    std::optional<TimePoint> NextDeadline() const;
    // Resends an unanswered Hello or Bind, gives up binding, or sends a Keepalive.
    void OnTimer(TimePoint now);

    // Returns whether the slot is held.
    bool Bound() const { return state_ == State::Bound; }
    // Returns whether the other side is bound too (as last told).
    bool PeerPresent() const { return peer_present_; }
    // Returns whether the session is over (refused, closed, timed out or left).
    bool Over() const { return state_ == State::Done; }
    // Returns the records received that were dropped (undecodable or out of place).
    uint64_t Dropped() const { return dropped_; }

  private:
    enum class State { Idle, Hello, Binding, Bound, Done };

    void OnChallenge(const RelayChallenge& challenge, TimePoint now);
    void Finish(RelayClientEvent event);
    void Queue(std::vector<uint8_t> record, TimePoint now);
    TimePoint NextProbe() const;

    RelayCredentials credentials_;          // what the bind proves
    RelayClientConfig config_;              // timers
    State state_ = State::Idle;             // where the session is
    TimePoint started_{};                   // when Start was called
    TimePoint last_sent_{};                 // when a record was last queued
    TimePoint last_heard_{};                // bound: when the relay last sent anything
    TimePoint last_probe_{};                // bound: when a probe last went out
    std::vector<uint8_t> pending_;          // the Hello or Bind resent while unanswered
    bool peer_present_ = false;             // the other side is bound
    uint64_t dropped_ = 0;                  // records dropped
    std::deque<std::vector<uint8_t>> out_;  // records not yet polled
    std::deque<std::vector<uint8_t>> in_;   // payloads not yet read
    std::deque<RelayClientEvent> events_;   // events not yet polled
};

}  // namespace talver::net
