#pragma once
// The relay's side of the relay wire protocol, without I/O: many device sessions (each an
// established DTLS session, named by an id the owner chooses), each answering a challenge,
// binding to one side of an allocation, and then having its Data forwarded to the other side.
// The owner feeds every plaintext record (Receive), tells it when a session opens and ends
// (Open, Close), calls OnTimer at NextDeadline(), and drains the records to send (Poll) and
// the sessions the relay has ended (PollEnded: the owner closes their DTLS sessions).
//
// Binding. Hello gets a fresh challenge nonce (the same one while it is outstanding). A bind
// must answer that nonce; any bind attempt uses it up, so a bind replayed on this or another
// session answers no outstanding nonce and is refused (StaleNonce). A retransmitted bind
// (the same bytes as the last one on this session) gets the same answer again. The proof is
// checked against the side's key from RelayGrants; the connection data must be the side's as
// issued, and a client's host connection data the host side's. Each side
// of a pair is held by one session at a time (Occupied for a third party). A bind with a valid
// proof for a side whose session has been silent for takeover_after takes the side over and
// ends that session: a device whose link dropped, or whose address changed, comes back on a
// new session while its old one has not yet expired.
//
// Forwarding. Data from a bound session goes as it is to the other side of its pair, within
// the pair's rate (a token bucket); with nobody there it is dropped and counted. When a side
// leaves (Leave, Close, idle expiry), the other side is told PeerLeft. A bound session's
// Keepalive is answered with one Keepalive, so that a device can tell the relay's silence from
// its peer's. Refusals are counted by cause; binds are answered with Refused, but Data, an
// unbound session's Keepalive and malformed records are only counted, so that nothing sent to
// the relay makes it answer more than it received.

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/channel/ChannelConfig.h"
#include "net/relay/RelayCounters.h"
#include "net/relay/RelayGrants.h"
#include "net/relay/RelayWire.h"

namespace talver::net {

using RelaySessionId = uint64_t;  // chosen by the owner; never 0

struct RelayServerConfig {
    Duration idle_timeout = std::chrono::seconds(30);   // a bound session silent this long ends
    Duration bind_timeout = std::chrono::seconds(10);   // an unbound session ends after this
    Duration sweep_interval = std::chrono::seconds(1);  // how often expiry is looked for
    Duration takeover_after = std::chrono::seconds(3);  // a side silent this long is taken over
    double pair_rate = 5000;    // Data messages per second forwarded per allocation pair
    double pair_burst = 10000;  // Data messages a pair may send at once above its rate
};

class RelayServer {
  public:
    // One record to send on one session.
    struct Output {
        RelaySessionId session = 0;   // where to
        std::vector<uint8_t> record;  // the relay message
    };

    // `grants` and `random` outlive the server; `random` makes challenge nonces.
    RelayServer(RelayGrants& grants, RandomBytes random, RelayServerConfig config = {});
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // A DTLS session has been established. Opening an open id does nothing.
    void Open(RelaySessionId session, TimePoint now);
    // Takes one plaintext record of `session`. Unknown sessions are ignored. Never throws for
    // the record's content.
    void Receive(RelaySessionId session, std::span<const uint8_t> record, TimePoint now);
    // The DTLS session has ended (closed by the device, failed or dropped). Its side of the
    // pair is freed and the peer told. Unknown ids are ignored.
    void Close(RelaySessionId session, TimePoint now);
    // Tells every session the relay is stopping (Closing) and ends them all.
    void Shutdown(TimePoint now);

    // Returns when OnTimer must next be called; nullopt while no session is open.
    std::optional<TimePoint> NextDeadline() const;
    // Ends the sessions that have expired.
    void OnTimer(TimePoint now);

    // Returns the next record to send, std::nullopt when there is none.
    std::optional<Output> Poll();
    // Returns the next session the relay has ended, std::nullopt when there is none.
    std::optional<RelaySessionId> PollEnded();

    // Returns the counters.
    const RelayCounters& Counters() const { return counters_; }
    // Returns the number of open sessions, and of allocation pairs with a side bound.
    size_t Sessions() const { return sessions_.size(); }
    size_t Pairs() const { return pairs_.size(); }
    // Returns the ids of the pairs with a side bound: the allocations in use.
    std::vector<std::vector<uint8_t>> PairIds() const;

  private:
    struct Pair;
    struct Session;

    void OnHello(Session& session, const RelayHello& hello);
    void OnBind(Session& session, std::span<const uint8_t> record, const RelayBind& bind,
                TimePoint now);
    std::optional<RelayRefusal> CheckBind(Session& session, const RelayBind& bind,
                                          RelayGrant& grant);
    void Attach(Session& session, const RelayBind& bind, const RelayGrant& grant, TimePoint now);
    bool TakeOver(const RelayBind& bind, const RelayGrant& grant, TimePoint now);
    void Forward(Session& session, std::span<const uint8_t> record, TimePoint now);
    void Detach(Session& session);
    void End(RelaySessionId id, std::optional<RelayCloseReason> reason);
    void Refuse(RelayRefusal reason) { ++counters_.refused[static_cast<size_t>(reason)]; }
    void Send(RelaySessionId session, std::vector<uint8_t> record);

    RelayGrants& grants_;
    RandomBytes random_;
    RelayServerConfig config_;
    std::unordered_map<RelaySessionId, std::unique_ptr<Session>> sessions_;  // open sessions
    std::unordered_map<std::string, std::unique_ptr<Pair>> pairs_;  // by host allocation id
    std::deque<Output> out_;                                        // records not yet polled
    std::deque<RelaySessionId> ended_;     // sessions ended, not yet polled
    std::optional<TimePoint> next_sweep_;  // when OnTimer next looks for expiry
    RelayCounters counters_;
};

}  // namespace talver::net
