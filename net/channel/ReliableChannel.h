#pragma once
// A reliable, ordered, message-oriented connection between a host and its one client, as a
// state machine without I/O: the owner feeds it received datagrams and the time, drains the
// datagrams it wants sent and the events it reports, and calls OnTimer at NextDeadline().
// Nothing inside reads a clock, a socket or a random device.
//
// Driving it (the same loop for a Qt adapter, a poll loop or a simulated link):
//   after every Connect / Receive / Send / SendLog / Close / OnTimer call,
//     drain PollDatagram(now) until std::nullopt and put each datagram on the wire;
//     drain PollEvent() until std::nullopt;
//   wake at NextDeadline() and call OnTimer(now).
// After Closed or Disconnected, drain PollDatagram once more (a last acknowledgement or reset).
//
// What it does: a two-way handshake carrying the protocol version and the program version
// (a different protocol is refused with a reason); messages and log lines cut into segments
// that fit one datagram, sent in one ordered stream per direction, acknowledged selectively
// (ack ranges), retransmitted on loss (RTT estimate, a tail probe, retransmit timeout with
// backoff), paced by
// a congestion window and the peer's receive window; keep-alive pings when idle; a disconnect
// after the idle timeout of silence; and a close handshake that first delivers what was queued.
// Every datagram carries a CRC-32C (a damaged one is refused and its data sent again) and is
// decoded totally; refused ones are counted in Stats() and change nothing.

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/channel/ChannelConfig.h"
#include "net/channel/ChannelEvent.h"
#include "net/channel/ChannelStats.h"
#include "net/channel/ChannelWire.h"
#include "net/channel/LossRecovery.h"
#include "net/channel/PacketWriter.h"
#include "net/channel/RangeSet.h"
#include "net/channel/RateLimiter.h"
#include "net/channel/Reassembler.h"
#include "net/channel/SendQueue.h"

namespace talver::net {

// Where a channel is in its life.
enum class ChannelState {
    Idle,          // host: waiting for a client; client: Connect not called yet
    Connecting,    // client: connect request sent, no answer yet
    Connected,     // messages flow both ways
    Closing,       // a close was asked for (here or by the peer); queued data still flows
    Closed,        // the close handshake completed
    Disconnected,  // the connection ended without a completed close
};

class ReliableChannel {
  public:
    // Creates a channel of `role`. `random` supplies the connection ids.
    // Throws std::invalid_argument when `config` is unusable (max_datagram below 128, a zero
    // window, min_window above initial_window, no random source).
    ReliableChannel(Role role, ChannelConfig config, RandomBytes random);

    // Client: starts the handshake (the first datagram is then ready in PollDatagram).
    // Throws std::logic_error on a host or when called twice.
    void Connect(TimePoint now);

    // Takes one received datagram. Never throws for its content: a datagram that is damaged
    // (bad check value), malformed, truncated, oversized, replayed, misaddressed or unexpected is
    // refused, counted in Stats().refused and described by LastRefusal().
    void Receive(std::span<const uint8_t> datagram, TimePoint now);

    // Queues a message for the peer; before the handshake completes it waits. Returns false
    // when the channel no longer takes messages (closing, closed or disconnected).
    // Throws std::length_error when the message is longer than config.max_message.
    bool Send(std::vector<uint8_t> message, TimePoint now);

    // Queues a log line (UTF-8) for the peer's log, cut to config.max_log_line bytes; the peer
    // reports it as a Log event, apart from messages but in the same order. The client uses it
    // so that its lines reach the host's log. Returns false like Send.
    bool SendLog(const std::string& text, TimePoint now);

    // Starts the graceful close: what is queued is delivered first, then both ends confirm and
    // a Closed event follows. On a host without a client, or a client with nothing queued that
    // is not connected, Closed follows at once. Does nothing when already closing or ended.
    void Close(TimePoint now);

    // Returns the next datagram to put on the wire, std::nullopt when nothing is due now.
    std::optional<std::vector<uint8_t>> PollDatagram(TimePoint now);

    // Host: returns the next answer to the sender of the datagram just given to Receive rather
    // than to the peer (a client turned away: the host is busy or speaks another protocol);
    // std::nullopt when there is none. Drain it after every Receive and send each answer back
    // to that sender. Answers to strangers are rate-limited (config.stranger_burst and
    // stranger_interval); the refused requests are counted all the same.
    std::optional<std::vector<uint8_t>> PollAnswer();

    // Returns the next event, std::nullopt when there is none.
    std::optional<ChannelEvent> PollEvent();

    // Returns when OnTimer must next be called, std::nullopt when no timer runs.
    std::optional<TimePoint> NextDeadline() const;

    // Runs the timers due at `now`: retransmission, delayed acknowledgement, keep-alive,
    // connect retries, and the idle and connect timeouts.
    void OnTimer(TimePoint now);

    // Changes how long the connection may go unheard before it ends, from now on (a match in
    // progress waits out a dropped link longer than the start does).
    void SetIdleTimeout(Duration timeout) { config_.idle_timeout = timeout; }
    // Sets the match's resume key (ChannelConfig::resume_key) from now on.
    void SetResumeKey(std::vector<uint8_t> key) { config_.resume_key = std::move(key); }
    // Sets ChannelConfig::demand_resume_proof from now on.
    void DemandResumeProof(bool demand) { config_.demand_resume_proof = demand; }
    // When the peer was last heard from, once connected.
    TimePoint LastHeard() const { return last_received_; }
    // Host: whether `datagram` is an intact connect request of this protocol from a client
    // other than the connected one that proves it holds the match's resume key
    // (ChannelConfig::resume_key): the same client, started again. Changes nothing; always
    // false without a key.
    bool IsNewClient(std::span<const uint8_t> datagram) const;

    // Returns the counters and current estimates.
    ChannelStats Stats() const;
    // Returns why the last datagram was refused (empty when none was).
    const std::string& LastRefusal() const { return last_refusal_; }
    // Returns where the channel is in its life.
    ChannelState State() const;
    // Returns the peer's program version once connected.
    const std::string& PeerVersion() const { return peer_version_; }

  private:
    bool IsForeignConnect(std::span<const uint8_t> datagram) const;
    void OnConnect(const ConnectDatagram& connect, TimePoint now);
    void OnAccept(const AcceptDatagram& accept, TimePoint now);
    void OnRefuse(const RefuseDatagram& refuse);
    void OnPacket(const PacketDatagram& packet, TimePoint now);
    void OnSegments(const PacketDatagram& packet);
    void NoteAckEliciting(const PacketDatagram& packet, bool in_order, TimePoint now);
    void Apply(const LossRecovery::Outcome& outcome);
    void AdvanceClose();
    void Refuse(uint64_t& counter, std::string why);
    void Finish(ChannelState state, DisconnectReason reason, std::string text);
    void Abort(std::string why);
    void TurnAway(const ConnectDatagram& connect, RefuseCode reason, TimePoint now);
    void QueueAccept(TimePoint now);
    Duration RetryWait(unsigned attempts) const;
    void Queue(std::vector<uint8_t> datagram);
    // Returns the bytes a packet is expected to take: header, an ack, the one-byte frames and
    // `first_segment` (the segment it carries first), so that a small packet's buffer is small.
    size_t ExpectedSize(std::optional<uint64_t> first_segment) const;
    std::optional<std::vector<uint8_t>> BuildPacket(TimePoint now);
    std::optional<std::vector<uint8_t>> BuildLingerPacket(TimePoint now);
    bool HasElicitingWork() const;
    bool WriteAck(PacketWriter& writer, size_t budget, TimePoint now);
    std::vector<uint8_t> Count(std::vector<uint8_t> body, TimePoint now);
    uint64_t NewId();
    bool Terminal() const;
    bool CloseComplete() const;

    Role role_;                                // host or client
    ChannelConfig config_;                     // tunables
    RandomBytes random_;                       // source of connection ids
    ChannelState state_ = ChannelState::Idle;  // Idle, Connecting, Connected or an end state
    uint64_t local_id_ = 0;                    // id the peer puts on packets to this end
    uint64_t peer_id_ = 0;                     // id this end puts on packets to the peer
    std::string peer_version_;                 // peer's program version
    uint32_t peer_window_ = 1;  // segments the peer buffers ahead of its next expected

    SendQueue send_;            // outgoing stream
    Reassembler receive_;       // incoming stream
    LossRecovery recovery_;     // packets in flight, RTT, congestion window
    RangeSet received_;         // packet numbers received (acks, replay refusal)
    uint64_t next_number_ = 0;  // number of the next packet sent

    std::deque<std::vector<uint8_t>> control_;  // handshake datagrams waiting to be sent
    std::deque<std::vector<uint8_t>> answers_;  // sealed answers to the last datagram's sender
    RateLimiter strangers_;                     // answers to and reports of turned-away clients
    TimePoint connect_started_{};               // client: when Connect was called
    TimePoint connect_retry_{};                 // client: when the connect request goes out again
    unsigned connect_attempts_ = 0;             // client: connect requests sent
    // Host: the accept goes out again at accept_retry_ until the client is heard on the
    // connection (its answer may have been lost, and the client's next request with it).
    bool accept_unconfirmed_ = false;
    TimePoint accept_retry_{};
    unsigned accept_attempts_ = 0;  // host: accepts sent for this connection

    bool ack_pending_ = false;               // ack-eliciting packets arrived since the last ack
    uint32_t acks_owed_ = 0;                 // acknowledgements due now, alone if need be
    uint32_t unacked_count_ = 0;             // ack-eliciting packets since the last ack
    std::optional<TimePoint> ack_deadline_;  // when a delayed acknowledgement becomes due
    TimePoint largest_received_at_{};        // when the largest packet number arrived
    bool ping_pending_ = false;              // a keep-alive ping must go out
    bool probe_pending_ = false;             // a probe timer fired: one packet may pass the window

    bool close_requested_ = false;      // Close was called
    bool close_sent_ = false;           // our Close frame was queued (all our data acknowledged)
    bool close_pending_ = false;        // our Close frame waits to be (re)sent
    bool close_confirmed_ = false;      // the peer's CloseAck arrived
    bool peer_closed_ = false;          // the peer's Close arrived
    bool close_ack_sent_ = false;       // our CloseAck was queued
    bool close_ack_pending_ = false;    // our CloseAck waits to be (re)sent
    bool close_ack_delivered_ = false;  // our CloseAck was acknowledged
    std::optional<std::string> reset_pending_;  // a Reset to send once, with its reason

    TimePoint last_received_{};        // when the last accepted datagram arrived
    TimePoint last_sent_{};            // when the last datagram went out
    std::deque<ChannelEvent> events_;  // events not yet polled
    Datagram decoded_;                 // the last datagram decoded (its lists are reused)
    ChannelStats stats_;               // counters
    std::string last_refusal_;         // why the last datagram was refused
};

}  // namespace talver::net
