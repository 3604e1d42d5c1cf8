/*
 * Runs one connection as a state machine that does no I/O: received datagrams, calls from the
 * owner and timer ticks change state, and results wait in queues until polled. A datagram is
 * size-checked, unsealed, decoded and dispatched by type; accepted packets then feed the received
 * ranges, loss recovery, reassembly and the close logic. Outgoing packets are not built when
 * something happens: handlers set pending flags and counters, and the next poll turns them into a
 * packet. So the owner must drain the polls after each call, or acks, pings and close frames stay
 * unsent. Both ends must finish delivering queued data before the close frames go out.
 */
#include "net/channel/ReliableChannel.h"

#include <stdexcept>
#include <variant>

#include "net/channel/LogLine.h"
#include "net/channel/ResumeProof.h"
#include "net/codec/DecodeError.h"

namespace talver::net {
namespace {

constexpr size_t kAckBudget = 40;           // bytes an ack may take in a packet that carries data
// Reserved by MaxPayload together with the ack budget, so a full-sized segment still fits a packet
// that also carries an ack.
constexpr size_t kMaxSegmentHeader = 24;    // frame type, sequence, flags, record length, length
constexpr size_t kMaxReceivedRanges = 256;  // packet-number ranges remembered for acks/replays
constexpr size_t kControlFrames = 3;        // Ping, Close and CloseAck: one byte each

// Gives the largest segment payload. With max_datagram 1200 it is 1200 - 40 - 24 = 1136, less the
// seal and the packet header.
size_t MaxPayload(const ChannelConfig& config) {
    // Must come before the subtraction: size_t is unsigned, so a small datagram size would wrap to
    // a huge payload.
    if (config.max_datagram < 128) {
        throw std::invalid_argument("ReliableChannel: max_datagram below 128 bytes");
    }
    return config.max_datagram - kSealSize - PacketWriter::kMaxHeader - kAckBudget -
           kMaxSegmentHeader;
}

// Passes the config through unchanged so that the constructor can validate inside its initializer
// list, before other members are built from it. MaxPayload is called here just for its size check.
const ChannelConfig& Checked(const ChannelConfig& config) {
    MaxPayload(config);
    if (config.receive_window == 0 || config.initial_window == 0 || config.min_window == 0 ||
        config.ack_every == 0) {
        throw std::invalid_argument("ReliableChannel: windows and ack_every must be positive");
    }
    if (config.min_window > config.initial_window) {
        throw std::invalid_argument("ReliableChannel: min_window above initial_window");
    }
    return config;
}

// Prints whole seconds as seconds and the rest in milliseconds: 30000 ms gives "30 s", 1500 ms
// gives "1500 ms".
std::string Seconds(Duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

// Members initialize in the order the header declares them, so config_ must stay declared ahead of
// send_, receive_, recovery_ and strangers_, which read it.
ReliableChannel::ReliableChannel(Role role, ChannelConfig config, RandomBytes random)
    : role_(role),
      config_(Checked(config)),
      random_(std::move(random)),
      send_(MaxPayload(config_)),
      receive_(config_.receive_window, config_.max_message, config_.max_log_line),
      recovery_(config_),
      strangers_(config_.stranger_burst, config_.stranger_interval) {
    // Tests the member, since the parameter has already been moved from.
    if (!random_) throw std::invalid_argument("ReliableChannel: no random source");
}

// Builds an id from eight random bytes, lowest byte first. Zero is never returned, because
// PollDatagram reads a zero peer_id_ as "no peer known": after four all-zero draws the id becomes
// 1.
uint64_t ReliableChannel::NewId() {
    uint64_t id = 0;
    for (int attempt = 0; attempt < 4 && id == 0; ++attempt) {
        uint8_t bytes[8] = {};
        random_(bytes);
        for (int k = 0; k < 8; ++k) id |= uint64_t{bytes[k]} << (8 * k);
    }
    return id == 0 ? 1 : id;
}

void ReliableChannel::Connect(TimePoint now) {
    if (role_ != Role::Client) throw std::logic_error("ReliableChannel::Connect on a host");
    if (state_ != ChannelState::Idle) throw std::logic_error("ReliableChannel::Connect twice");
    state_ = ChannelState::Connecting;
    local_id_ = NewId();
    connect_started_ = now;
    // Makes the first request due at once, so the OnTimer call below queues it through the same
    // path as later retries. The state and local_id_ must be set before that call.
    connect_retry_ = now;
    OnTimer(now);
}

bool ReliableChannel::Terminal() const {
    return state_ == ChannelState::Closed || state_ == ChannelState::Disconnected;
}

// Closing is derived here and never stored in state_. Code inside the class therefore sees
// Connected while a close is under way, which keeps data, acks and timers running until the close
// completes.
ChannelState ReliableChannel::State() const {
    if (state_ == ChannelState::Connected && (close_requested_ || peer_closed_)) {
        return ChannelState::Closing;
    }
    return state_;
}

// Takes the counter by reference, so each caller picks the field of stats_.refused that fits its
// reason.
void ReliableChannel::Refuse(uint64_t& counter, std::string why) {
    ++counter;
    last_refusal_ = std::move(why);
}

// Moves to an end state and queues the one event that reports it. It clears no queues, so a
// pending reset or ack can still be polled afterwards.
void ReliableChannel::Finish(ChannelState state, DisconnectReason reason, std::string text) {
    state_ = state;
    ChannelEvent event;
    event.kind =
        state == ChannelState::Closed ? ChannelEventKind::Closed : ChannelEventKind::Disconnected;
    event.reason = reason;
    event.text = std::move(text);
    events_.push_back(std::move(event));
}

void ReliableChannel::Abort(std::string why) {
    // Copied before the text is moved into the event below. PollDatagram sends it once, from the
    // Disconnected state.
    reset_pending_ = why;
    Finish(ChannelState::Disconnected, DisconnectReason::ProtocolViolation, std::move(why));
}

void ReliableChannel::Queue(std::vector<uint8_t> datagram) {
    control_.push_back(std::move(datagram));
}

// Answers a client that is not the peer and reports it as an event. Both sit behind the rate
// limiter; callers have already counted the refusal by then.
void ReliableChannel::TurnAway(const ConnectDatagram& connect, RefuseCode reason, TimePoint now) {
    if (!strangers_.Allow(now)) return;  // a flood: counted, neither answered nor reported
    RefuseDatagram refuse;
    refuse.protocol = config_.protocol_version;
    refuse.client_id = connect.client_id;
    refuse.reason = reason;
    refuse.version_text = config_.version_text;
    // Sealed here because PollAnswer hands answers out as they are, whereas datagrams in control_
    // are sealed later by Count.
    answers_.push_back(Seal(EncodeRefuse(refuse)));
    ChannelEvent event;
    event.kind = ChannelEventKind::Refused;
    // The version text comes from an unknown sender, so it is escaped before it enters an event.
    const std::string version = "program version \"" + EscapeControls(connect.version_text) + "\"";
    if (reason == RefuseCode::Busy) {
        event.reason = DisconnectReason::Busy;
        event.text = "turned away a second client (" + version + "): this host serves another";
    } else {
        event.reason = DisconnectReason::ProtocolMismatch;
        event.text = "refused a client speaking protocol " + std::to_string(connect.protocol) +
                     " (" + version + "); this host speaks " +
                     std::to_string(config_.protocol_version);
    }
    // Requests denied since the last report are folded into this one: after five denials the text
    // ends with "5 earlier requests went unanswered".
    if (const uint64_t unanswered = strangers_.TakeDenied()) {
        event.text += "; " + std::to_string(unanswered) + " earlier requests went unanswered";
    }
    events_.push_back(std::move(event));
}

std::optional<std::vector<uint8_t>> ReliableChannel::PollAnswer() {
    if (answers_.empty()) return std::nullopt;
    auto datagram = std::move(answers_.front());
    answers_.pop_front();
    // Answers have their own counter and leave last_sent_ alone, so replying to a stranger does
    // not postpone the keep-alive to the peer.
    ++stats_.answers_out;
    return datagram;
}

// ---- receiving ----------------------------------------------------------------------------

void ReliableChannel::Receive(std::span<const uint8_t> datagram, TimePoint now) {
    // Counts what arrived, refused datagrams included; packets_in counts just the accepted
    // packets.
    ++stats_.datagrams_in;
    stats_.bytes_in += datagram.size();
    if (datagram.size() > config_.max_datagram) {
        Refuse(stats_.refused.oversized, "datagram of " + std::to_string(datagram.size()) +
                                             " bytes exceeds " +
                                             std::to_string(config_.max_datagram));
        return;
    }
    auto body = Unseal(datagram);
    // A connect request of another protocol is let through without a matching check value, so that
    // its sender can get an answer instead of silence.
    if (!body && IsForeignConnect(datagram)) body = datagram;  // only told what this end speaks
    if (!body) {
        Refuse(stats_.refused.bad_crc, "datagram of " + std::to_string(datagram.size()) +
                                           " bytes damaged: its check value does not match");
        return;
    }
    // Decodes into a member to reuse its lists. The handlers receive references into it, so they
    // must not keep them past this call: the next datagram overwrites them.
    Datagram& decoded = decoded_;
    try {
        DecodeDatagram(*body, decoded);
    } catch (const DecodeError& e) {
        Refuse(e.kind() == DecodeError::Kind::Truncated ? stats_.refused.truncated
                                                        : stats_.refused.malformed,
               e.what());
        return;
    }
    // Closed is deliberately not refused here: a peer that missed our CloseAck repeats its Close,
    // and OnPacket must still see it.
    if (state_ == ChannelState::Disconnected) {
        Refuse(stats_.refused.unexpected, "datagram after the connection ended");
        return;
    }
    // The lambda is instantiated for each alternative of the variant, and if constexpr keeps just
    // the handler call that matches its type.
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, ConnectDatagram>) OnConnect(d, now);
            if constexpr (std::is_same_v<T, AcceptDatagram>) OnAccept(d, now);
            if constexpr (std::is_same_v<T, RefuseDatagram>) OnRefuse(d);
            if constexpr (std::is_same_v<T, PacketDatagram>) OnPacket(d, now);
        },
        decoded);
}

// Reads the type byte and the four protocol bytes after it, lowest first, straight from the raw
// datagram: 02 01 00 00 is protocol 258. The length check covers exactly these five bytes.
bool ReliableChannel::IsForeignConnect(std::span<const uint8_t> datagram) const {
    if (role_ != Role::Host || datagram.size() < 5) return false;
    if (datagram[0] != static_cast<uint8_t>(DatagramType::Connect)) return false;
    uint32_t protocol = 0;
    for (int k = 0; k < 4; ++k) protocol |= uint32_t{datagram[1 + k]} << (8 * k);
    return protocol != config_.protocol_version;
}

bool ReliableChannel::IsNewClient(std::span<const uint8_t> datagram) const {
    if (role_ != Role::Host || state_ != ChannelState::Connected) return false;
    if (datagram.size() > config_.max_datagram) return false;
    const auto body = Unseal(datagram);
    if (!body) return false;
    try {
        // Decodes into a local rather than decoded_, which keeps this query const and leaves the
        // last received datagram untouched.
        const Datagram decoded = DecodeDatagram(*body);
        const auto* connect = std::get_if<ConnectDatagram>(&decoded);
        return connect && connect->protocol == config_.protocol_version &&
               connect->client_id != peer_id_ && ProvesResume(*connect, config_.resume_key);
    } catch (const DecodeError&) {
        return false;
    }
}

// Accepts a client on an idle host. Each check returns before any connection field is written, so
// a refused request leaves the host idle and ready for the next one.
void ReliableChannel::OnConnect(const ConnectDatagram& connect, TimePoint now) {
    if (role_ != Role::Host || Terminal()) {
        Refuse(stats_.refused.unexpected, "connect request not expected here");
        return;
    }
    if (state_ == ChannelState::Connected) {
        // The client keeps its id across retries, so the same id means a repeated request and a
        // different one means another client.
        if (connect.client_id != peer_id_) {
            Refuse(stats_.refused.stranger, "connect request while serving another client");
            TurnAway(connect, RefuseCode::Busy, now);
            return;
        }
        QueueAccept(now);  // the client missed the first answer
        return;
    }
    if (connect.protocol != config_.protocol_version) {
        Refuse(stats_.refused.stranger,
               "connect request of protocol " + std::to_string(connect.protocol));
        TurnAway(connect, RefuseCode::ProtocolVersion, now);
        return;
    }
    // The client gets the same Busy answer as when the host is serving someone else, and OnRefuse
    // on its side ends the attempt.
    if (config_.demand_resume_proof && !ProvesResume(connect, config_.resume_key)) {
        Refuse(stats_.refused.stranger, "connect request without the match's proof");
        TurnAway(connect, RefuseCode::Busy, now);
        return;
    }
    uint32_t window = 0;
    try {
        // Yields the client's receive window in segments. It can throw, so it runs before the
        // fields below are set.
        window = ParseConnectTail(connect.tail);
    } catch (const DecodeError& e) {
        Refuse(e.kind() == DecodeError::Kind::Truncated ? stats_.refused.truncated
                                                        : stats_.refused.malformed,
               e.what());
        return;
    }
    peer_id_ = connect.client_id;
    local_id_ = NewId();
    peer_window_ = window;
    peer_version_ = EscapeControls(connect.version_text);
    // Converts the peer's window from segments to bytes: 64 segments of 1200 bytes cap the
    // congestion window at 76800. Widening first keeps the product from overflowing 32 bits.
    recovery_.SetMaxWindow(uint64_t{window} * config_.max_datagram);
    state_ = ChannelState::Connected;
    last_received_ = now;
    last_sent_ = now;
    // From here OnTimer repeats the accept with growing waits until OnPacket takes the first
    // packet from the client.
    accept_unconfirmed_ = true;
    accept_attempts_ = 0;
    QueueAccept(now);
    ChannelEvent event;
    event.kind = ChannelEventKind::Connected;
    event.text = peer_version_;
    events_.push_back(std::move(event));
    if (close_requested_) AdvanceClose();
}

// Used for the first accept, for a repeated connect request and for timer retries. Each use counts
// as an attempt and so lengthens the wait before the next one.
void ReliableChannel::QueueAccept(TimePoint now) {
    Queue(EncodeAccept({config_.protocol_version, peer_id_, local_id_, config_.version_text,
                        config_.receive_window}));
    accept_retry_ = now + RetryWait(accept_attempts_++);
}

// Doubles the wait per attempt up to a ceiling. With initial_rto 200 ms and max_rto 1 s, attempts
// 0 to 3 give 200, 400, 800 and 1000 ms. The loop stops once the ceiling is reached, so a large
// attempt count cannot overflow; an initial_rto above max_rto is used as it is.
Duration ReliableChannel::RetryWait(unsigned attempts) const {
    Duration wait = config_.initial_rto;
    for (unsigned k = 0; k < attempts && wait < config_.max_rto; ++k) wait *= 2;
    return std::min(wait, std::max(config_.max_rto, config_.initial_rto));
}

// Completes the handshake on the client. The echoed client_id ties the accept to this attempt, so
// a late answer to an earlier run is refused.
void ReliableChannel::OnAccept(const AcceptDatagram& accept, TimePoint now) {
    if (role_ != Role::Client || accept.client_id != local_id_) {
        Refuse(stats_.refused.unknown_connection, "accept for another connection");
        return;
    }
    // Normal when the host repeats its accept before hearing from this client; the copy is counted
    // and changes nothing.
    if (state_ != ChannelState::Connecting) {
        Refuse(stats_.refused.duplicate, "accept after the handshake");
        return;
    }
    if (accept.protocol != config_.protocol_version) {
        Finish(ChannelState::Disconnected, DisconnectReason::ProtocolMismatch,
               "the host accepted with protocol " + std::to_string(accept.protocol) +
                   "; this program speaks " + std::to_string(config_.protocol_version));
        return;
    }
    peer_id_ = accept.host_id;
    peer_window_ = accept.receive_window;
    peer_version_ = EscapeControls(accept.version_text);
    recovery_.SetMaxWindow(uint64_t{peer_window_} * config_.max_datagram);
    state_ = ChannelState::Connected;
    last_received_ = now;
    last_sent_ = now;
    ChannelEvent event;
    event.kind = ChannelEventKind::Connected;
    event.text = peer_version_;
    events_.push_back(std::move(event));
    AdvanceClose();
}

// Refusals name the connection in two ways. UnknownConnection echoes the destination id of one of
// our packets, which is peer_id_ here; the other reasons echo the id from our connect request,
// which is local_id_.
void ReliableChannel::OnRefuse(const RefuseDatagram& refuse) {
    if (role_ == Role::Client && refuse.reason == RefuseCode::UnknownConnection) {
        // Names the host's id of this connection: the host has started again without it.
        if (state_ != ChannelState::Connected || refuse.client_id != peer_id_) {
            Refuse(stats_.refused.unknown_connection, "refusal for another connection");
            return;
        }
        Finish(ChannelState::Disconnected, DisconnectReason::PeerRestarted,
               "the host started again and no longer knows this connection");
        return;
    }
    if (role_ != Role::Client || refuse.client_id != local_id_) {
        Refuse(stats_.refused.unknown_connection, "refusal for another connection");
        return;
    }
    if (state_ != ChannelState::Connecting) {
        Refuse(stats_.refused.unexpected, "refusal after the handshake");
        return;
    }
    if (refuse.reason == RefuseCode::ProtocolVersion &&
        refuse.protocol == config_.protocol_version) {
        // The host read another protocol in a request damaged on the way: ask again.
        Refuse(stats_.refused.unexpected, "refusal of a damaged connect request");
        // Leaves the state at Connecting, so the retries in OnTimer go on until the connect
        // timeout.
        return;
    }
    if (refuse.reason == RefuseCode::Busy) {
        Finish(ChannelState::Disconnected, DisconnectReason::Busy, "the host already has a client");
        return;
    }
    Finish(ChannelState::Disconnected, DisconnectReason::ProtocolMismatch,
           "the host speaks protocol " + std::to_string(refuse.protocol) + " (program version \"" +
               EscapeControls(refuse.version_text) + "\"); this program speaks " +
               std::to_string(config_.protocol_version));
}

// Runs all refusals first, then records the packet number, then applies the contents. A packet
// refused here is never entered in received_, so it is not acknowledged and its sender will treat
// it as lost.
void ReliableChannel::OnPacket(const PacketDatagram& packet, TimePoint now) {
    if (role_ == Role::Host && state_ == ChannelState::Idle) {
        // A client of this host's earlier run: told that its connection is gone here.
        Refuse(stats_.refused.unknown_connection, "packet of a connection this host does not hold");
        if (!strangers_.Allow(now)) return;
        RefuseDatagram refuse;
        refuse.protocol = config_.protocol_version;
        refuse.client_id = packet.dest_id;
        refuse.reason = RefuseCode::UnknownConnection;
        refuse.version_text = config_.version_text;
        answers_.push_back(Seal(EncodeRefuse(refuse)));
        return;
    }
    if (state_ != ChannelState::Connected && state_ != ChannelState::Closed) {
        Refuse(stats_.refused.unexpected, "packet before the handshake");
        return;
    }
    // Packets carry the id this end chose in the handshake, so those left over from another
    // connection are dropped here.
    if (packet.dest_id != local_id_) {
        Refuse(stats_.refused.unknown_connection, "packet for another connection");
        return;
    }
    if (received_.Contains(packet.number)) {
        Refuse(stats_.refused.duplicate,
               "packet " + std::to_string(packet.number) + " already received");
        return;
    }
    // next_number_ is the first unused number. With packets 0 to 6 sent it is 7, and an ack naming
    // 7 or more is refused before it can reach loss recovery.
    if (packet.ack && packet.ack->ranges.front().high >= next_number_) {
        Refuse(stats_.refused.bad_ack, "acknowledges packet " +
                                           std::to_string(packet.ack->ranges.front().high) +
                                           " that was never sent");
        return;
    }
    // Both flags compare with the largest number so far, so they must be computed before Insert.
    // After 4, packet 5 is newest and in order, 7 is newest but leaves a gap, and 3 is neither.
    // The first packet is in order just when its number is 0.
    const bool newest = received_.Empty() || packet.number > received_.Largest();
    const bool in_order =
        received_.Empty() ? packet.number == 0 : packet.number == received_.Largest() + 1;
    received_.Insert(packet.number);
    ++stats_.packets_in;
    // Numbers start at 0, so the highest one plus 1 is how many the peer has used. With highest
    // number 9 and packets_in at 8, two have not arrived.
    if (newest) stats_.packets_in_span = packet.number + 1;
    // Bounds the memory and the ack size however many gaps the link leaves.
    received_.TrimTo(kMaxReceivedRanges);
    last_received_ = now;
    accept_unconfirmed_ = false;  // the client has its answer
    // A reset ends the connection before the rest of the packet is looked at. Once Closed it is
    // ignored, so a finished close is not reported again as a disconnect.
    if (packet.reset) {
        if (state_ == ChannelState::Connected) {
            Finish(ChannelState::Disconnected, DisconnectReason::PeerReset,
                   "the peer aborted: " + SanitizeLogLine(packet.reset->text));
        }
        return;
    }
    // WriteAck reports the delay of the largest number, so a late, smaller number must not move
    // this time.
    if (newest) largest_received_at_ = now;
    if (packet.ack) Apply(recovery_.OnAck(*packet.ack, now));
    // After Closed, repeated segments are not delivered again, but the packet still gets its
    // acknowledgement below.
    if (state_ == ChannelState::Connected) OnSegments(packet);
    // OnSegments may have aborted the connection; then no ack or close step may follow.
    if (Terminal() && state_ != ChannelState::Closed) return;
    if (packet.close) {
        peer_closed_ = true;
        if (state_ == ChannelState::Closed) close_ack_pending_ = true;  // it missed ours
    }
    if (packet.close_ack && close_sent_) close_confirmed_ = true;
    NoteAckEliciting(packet, in_order, now);
    // Runs last because it depends on everything above: acked data, the peer's Close and its
    // CloseAck may each be what completes the close.
    AdvanceClose();
}

// Feeds segments to the reassembler, which calls the sink for finished records. Messages and log
// lines go into the one event queue, so the owner sees them in stream order.
void ReliableChannel::OnSegments(const PacketDatagram& packet) {
    const auto sink = [this](std::vector<uint8_t> record, bool log) {
        std::string text;
        if (log) {
            // Done before the event is added, so that an exception here leaves no empty event in
            // the queue.
            text = SanitizeLogLine({reinterpret_cast<const char*>(record.data()), record.size()});
        }
        ChannelEvent& event = events_.emplace_back();  // built in place, not moved in
        if (log) {
            event.kind = ChannelEventKind::Log;
            event.text = std::move(text);
            ++stats_.logs_in;
        } else {
            event.kind = ChannelEventKind::Message;
            event.message = std::move(record);
            ++stats_.messages_in;
        }
    };
    for (const SegmentFrame& segment : packet.segments) {
        switch (receive_.Add(segment, sink)) {
            case Reassembler::Outcome::Accepted:
                break;
            case Reassembler::Outcome::Duplicate:
                ++stats_.duplicate_segments;
                break;
            case Reassembler::Outcome::BeyondWindow:
                ++stats_.beyond_window;
                break;
            case Reassembler::Outcome::Violation:
                // The remaining segments are skipped; OnPacket notices the Disconnected state on
                // return.
                Abort(receive_.Violation());
                return;
        }
    }
}

// Decides whether and when a packet must be acknowledged. Packets holding just an ack do not
// count, otherwise the two ends would acknowledge each other's acks without end.
void ReliableChannel::NoteAckEliciting(const PacketDatagram& packet, bool in_order, TimePoint now) {
    const bool eliciting =
        packet.ping || packet.close || packet.close_ack || !packet.segments.empty();
    if (!eliciting) return;
    ack_pending_ = true;
    ++unacked_count_;
    // A gap (loss or reordering), a Ping (a probe or a keep-alive waits for the answer) and the
    // close frames are told at once; otherwise one ack per ack_every packets, even when a burst
    // arrives together, so one lost ack costs little.
    const bool urgent = !in_order || packet.ping || packet.close || packet.close_ack ||
                        state_ == ChannelState::Closed;
    // With ack_every 2, four in-order data packets arriving together leave acks_owed_ at 2, so two
    // polls each yield an acknowledgement.
    if (urgent || unacked_count_ >= config_.ack_every) {
        ++acks_owed_;
        unacked_count_ = 0;
    } else if (!ack_deadline_) {
        // Set by the first waiting packet and not moved by later ones, so a steady trickle cannot
        // keep postponing the ack.
        ack_deadline_ = now + config_.max_ack_delay;
    }
}

// Carries loss recovery's verdict to the send queue and the close flags. Acked packets go first,
// so a CloseAck delivered by one copy is not queued again for a lost one.
void ReliableChannel::Apply(const LossRecovery::Outcome& outcome) {
    for (const SentPacket& packet : outcome.acked) {
        for (uint64_t seq : packet.segments) send_.OnAcked(seq);
        if (packet.close_ack) close_ack_delivered_ = true;
    }
    for (const SentPacket& packet : outcome.lost) {
        ++stats_.packets_lost;
        for (uint64_t seq : packet.segments) send_.OnLost(seq);
        // Just raises the flag; BuildPacket writes the frame into a new packet with a new number.
        // An ack of our Close does not confirm it, only the peer's CloseAck does.
        if (packet.close && !close_confirmed_) close_pending_ = true;
        if (packet.close_ack && !close_ack_delivered_) close_ack_pending_ = true;
    }
    if (outcome.probe) probe_pending_ = true;
}

// Each direction that was closed needs its own proof: our Close needs the peer's CloseAck, and the
// peer's Close needs our CloseAck acknowledged. If both ends closed, both are required.
bool ReliableChannel::CloseComplete() const {
    if (!close_requested_ && !peer_closed_) return false;
    return (!close_requested_ || close_confirmed_) && (!peer_closed_ || close_ack_delivered_);
}

// May be called at any time and repeatedly: the close_sent_ and close_ack_sent_ latches let each
// frame be queued here once, and later copies come from Apply or OnPacket.
void ReliableChannel::AdvanceClose() {
    if (state_ != ChannelState::Connected) return;
    // Waiting for AllAcked is what makes the close graceful: our Close cannot leave before the
    // peer has acknowledged all queued data.
    if (close_requested_ && !close_sent_ && send_.AllAcked()) {
        close_sent_ = true;
        close_pending_ = true;
    }
    if (peer_closed_ && !close_ack_sent_ && send_.AllAcked()) {
        close_ack_sent_ = true;
        close_ack_pending_ = true;
    }
    if (CloseComplete()) Finish(ChannelState::Closed, DisconnectReason::None, "");
}

// ---- sending ------------------------------------------------------------------------------

bool ReliableChannel::Send(std::vector<uint8_t> message, TimePoint) {
    // Checked ahead of the state, so an oversized message throws even on a channel that has ended.
    if (message.size() > config_.max_message) {
        throw std::length_error("ReliableChannel::Send: message of " +
                                std::to_string(message.size()) + " bytes exceeds the limit of " +
                                std::to_string(config_.max_message));
    }
    if (Terminal() || close_requested_ || peer_closed_) return false;
    // Allowed before the handshake completes: data waits in send_, since PollDatagram builds
    // packets from it only when Connected.
    send_.Push(std::move(message), false);
    ++stats_.messages_out;
    return true;
}

// Shares the send queue with messages, which preserves their relative order; the true flag marks
// the record as a log line. Long text is cut, not rejected with an exception.
bool ReliableChannel::SendLog(const std::string& text, TimePoint) {
    if (Terminal() || close_requested_ || peer_closed_) return false;
    const std::string cut = CutUtf8(text, config_.max_log_line);
    send_.Push(std::vector<uint8_t>(cut.begin(), cut.end()), true);
    ++stats_.logs_out;
    return true;
}

void ReliableChannel::Close(TimePoint) {
    if (Terminal() || close_requested_) return;
    // While Connecting nothing can have been acknowledged yet, so AllAcked means nothing was
    // queued. With data queued, the handshake goes on and the close follows delivery.
    const bool never_connected =
        state_ == ChannelState::Idle || (state_ == ChannelState::Connecting && send_.AllAcked());
    if (never_connected) {
        Finish(ChannelState::Closed, DisconnectReason::None, "");
        return;
    }
    close_requested_ = true;
    AdvanceClose();
}

// Last step for datagrams to the peer: seals, counts and updates last_sent_, which pushes the next
// keep-alive back.
std::vector<uint8_t> ReliableChannel::Count(std::vector<uint8_t> body, TimePoint now) {
    std::vector<uint8_t> datagram = Seal(std::move(body));
    ++stats_.datagrams_out;
    stats_.bytes_out += datagram.size();
    last_sent_ = now;
    return datagram;
}

std::optional<std::vector<uint8_t>> ReliableChannel::PollDatagram(TimePoint now) {
    // Handshake datagrams go first, so a queued accept leaves before packets of the new
    // connection.
    if (!control_.empty()) {
        auto datagram = std::move(control_.front());
        control_.pop_front();
        return Count(std::move(datagram), now);
    }
    if (state_ == ChannelState::Disconnected) {
        // The reset goes out once and is not repeated if lost. Without a peer id there is nobody
        // to address it to.
        if (!reset_pending_ || peer_id_ == 0) return std::nullopt;
        PacketWriter writer(peer_id_, next_number_++, config_.max_datagram - kSealSize);
        writer.Reset(ResetCode::ProtocolViolation, *reset_pending_);
        reset_pending_.reset();
        return Count(std::move(writer).Finish(), now);
    }
    if (state_ == ChannelState::Closed) return BuildLingerPacket(now);
    if (state_ != ChannelState::Connected) return std::nullopt;
    return BuildPacket(now);
}

// Tells whether a packet that needs an answer is due. Control flags pass the congestion window,
// while data needs room for a full datagram and must lie within the peer's window.
bool ReliableChannel::HasElicitingWork() const {
    if (close_pending_ || close_ack_pending_ || ping_pending_ || probe_pending_) return true;
    if (!recovery_.CanSend(config_.max_datagram)) return false;
    return send_.Next(send_.LowestUnacked() + peer_window_).has_value();
}

// Writes an ack if one is pending and fits the budget. On false the debt stays, so a later packet
// can carry it.
bool ReliableChannel::WriteAck(PacketWriter& writer, size_t budget, TimePoint now) {
    if (!ack_pending_) return false;
    const auto waited =
        std::chrono::duration_cast<std::chrono::microseconds>(now - largest_received_at_);
    // Clamped at zero: a time earlier than the arrival would turn into an enormous unsigned delay.
    if (!writer.Ack(received_, static_cast<uint64_t>(std::max<int64_t>(0, waited.count())),
                    budget)) {
        return false;
    }
    // An ack carried by a data packet also pays off the debt. Only when none is left are the
    // delayed-ack deadline and count cleared.
    if (acks_owed_ > 0) --acks_owed_;
    if (acks_owed_ == 0) {
        ack_pending_ = false;
        unacked_count_ = 0;
        ack_deadline_.reset();
    }
    return true;
}

size_t ReliableChannel::ExpectedSize(std::optional<uint64_t> first_segment) const {
    size_t size = PacketWriter::kMaxHeader + kAckBudget + kControlFrames;
    if (first_segment) {
        const OutSegment& segment = send_.Get(*first_segment);
        size += PacketWriter::SegmentSize(*first_segment, segment.flags, segment.record->size(),
                                          segment.length);
    }
    return size;
}

// Builds at most one packet: the ack first, then as many segments as fit, then control frames. The
// owner polls again for the next one until nothing is due.
std::optional<std::vector<uint8_t>> ReliableChannel::BuildPacket(TimePoint now) {
    const bool eliciting_work = HasElicitingWork();
    // A delayed ack alone does not cause a packet until its deadline passes, but it rides along
    // with whatever else goes out.
    if (!eliciting_work && acks_owed_ == 0) return std::nullopt;
    const bool may_send_data = recovery_.CanSend(config_.max_datagram) || probe_pending_;
    const uint64_t limit = send_.LowestUnacked() + peer_window_;
    // The number is used here but advanced only after something was written; a skipped number
    // would look like a loss to the peer.
    PacketWriter writer(peer_id_, next_number_, config_.max_datagram - kSealSize,
                        ExpectedSize(may_send_data ? send_.Next(limit) : std::nullopt));
    // Capped when other content follows, so that a long range list cannot crowd out data; an ack
    // travelling alone may fill the packet.
    const bool acked = WriteAck(writer, eliciting_work ? kAckBudget : writer.Room(), now);
    SentPacket sent;
    sent.number = next_number_;
    sent.sent = now;
    while (may_send_data) {
        const auto seq = send_.Next(limit);
        if (!seq) break;
        const OutSegment& segment = send_.Get(*seq);
        if (!writer.Segment(*seq, segment.flags, segment.record->size(), segment.Data())) break;
        if (send_.MarkSent(*seq)) {
            ++stats_.retransmits;
        } else {
            ++stats_.segments_out;
        }
        sent.segments.push_back(*seq);
    }
    // The flag is cleared only if the frame fit; otherwise the next packet takes it. Recording it
    // in sent lets Apply queue it again after a loss.
    if (close_pending_ && writer.Close()) close_pending_ = false, sent.close = true;
    if (close_ack_pending_ && writer.CloseAck()) close_ack_pending_ = false, sent.close_ack = true;
    const bool carries = !sent.segments.empty() || sent.close || sent.close_ack;
    // A probe always carries a Ping: the peer acknowledges a Ping at once.
    if ((ping_pending_ || probe_pending_) && writer.Ping()) sent.ping = true;
    ping_pending_ = false;
    const bool eliciting = carries || sent.ping;
    // The probe permit is used up by one packet that the peer must answer, so it lets just that
    // one past the congestion window.
    if (eliciting) probe_pending_ = false;
    if (!eliciting && !acked) return std::nullopt;  // nothing was written after all
    auto datagram = std::move(writer).Finish();
    ++next_number_;
    // Ack-only packets are not tracked: the peer does not acknowledge them, so they would later be
    // taken for lost.
    if (eliciting) {
        sent.bytes = datagram.size();
        recovery_.OnSent(std::move(sent));
    }
    return Count(std::move(datagram), now);
}

// Answers a peer that is still finishing after this end has closed. Nothing is registered with
// loss recovery and no timer runs any more, so a further reply happens only when the peer sends
// again.
std::optional<std::vector<uint8_t>> ReliableChannel::BuildLingerPacket(TimePoint now) {
    if (!close_ack_pending_ && acks_owed_ == 0) return std::nullopt;
    PacketWriter writer(peer_id_, next_number_++, config_.max_datagram - kSealSize);
    WriteAck(writer, writer.Room(), now);
    if (close_ack_pending_) writer.CloseAck();
    close_ack_pending_ = false;
    return Count(std::move(writer).Finish(), now);
}

std::optional<ChannelEvent> ReliableChannel::PollEvent() {
    if (events_.empty()) return std::nullopt;
    ChannelEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

// ---- timers -------------------------------------------------------------------------------

std::optional<TimePoint> ReliableChannel::NextDeadline() const {
    // The earliest of the timers that OnTimer checks. The result can lie in the past if work is
    // overdue. After a keep-alive falls due, it moves on only once the polled ping updates
    // last_sent_.
    if (state_ == ChannelState::Connecting) {
        return std::min(connect_retry_, connect_started_ + config_.connect_timeout);
    }
    if (state_ != ChannelState::Connected) return std::nullopt;
    TimePoint next =
        std::min(last_received_ + config_.idle_timeout, last_sent_ + config_.keepalive_interval);
    if (const auto loss = recovery_.Deadline()) next = std::min(next, *loss);
    if (ack_deadline_) next = std::min(next, *ack_deadline_);
    if (accept_unconfirmed_) next = std::min(next, accept_retry_);
    return next;
}

void ReliableChannel::OnTimer(TimePoint now) {
    if (state_ == ChannelState::Connecting) {
        // Checked before the retry, so no further request is queued once the time is up.
        if (now >= connect_started_ + config_.connect_timeout) {
            Finish(ChannelState::Disconnected, DisconnectReason::ConnectFailed,
                   "no answer from the host within " + Seconds(config_.connect_timeout));
            return;
        }
        if (now >= connect_retry_) {
            std::optional<ResumeProofBytes> proof;
            // Computed over local_id_, which stays the same across retries and travels in the same
            // request, so the host can check one against the other.
            if (!config_.resume_key.empty()) proof = ResumeProof(config_.resume_key, local_id_);
            Queue(EncodeConnect(
                config_.protocol_version, local_id_, config_.version_text, config_.receive_window,
                proof ? std::span<const uint8_t>(*proof) : std::span<const uint8_t>()));
            connect_retry_ = now + RetryWait(connect_attempts_++);
        }
        return;
    }
    if (state_ != ChannelState::Connected) return;
    if (now >= last_received_ + config_.idle_timeout) {
        // The peer closed and we answered, but our CloseAck was never confirmed. Silence then
        // counts as a normal close, because the peer may have finished and left. If this end also
        // asked to close, it is a timeout.
        if (peer_closed_ && close_ack_sent_ && !close_requested_) {
            Finish(ChannelState::Closed, DisconnectReason::None, "");
        } else {
            Finish(ChannelState::Disconnected, DisconnectReason::Timeout,
                   "nothing heard from the peer for " + Seconds(config_.idle_timeout));
        }
        return;
    }
    if (accept_unconfirmed_ && now >= accept_retry_) QueueAccept(now);
    Apply(recovery_.OnTimer(now));
    if (ack_deadline_ && now >= *ack_deadline_) {
        // Turns a waiting ack into one that is due, so the next poll sends it even with nothing
        // else to carry.
        if (ack_pending_ && acks_owed_ == 0) acks_owed_ = 1;
        ack_deadline_.reset();
    }
    // Only sets the flag; the Ping leaves with the next poll, and any datagram sent since would
    // already have moved last_sent_.
    if (now >= last_sent_ + config_.keepalive_interval) ping_pending_ = true;
}

// Works on a copy: the counters kept here are joined by loss recovery's current estimates, read at
// the time of the call.
ChannelStats ReliableChannel::Stats() const {
    ChannelStats stats = stats_;
    stats.timeouts = recovery_.Timeouts();
    stats.tail_probes = recovery_.TailProbes();
    stats.smoothed_rtt = recovery_.Rtt().Smoothed();
    stats.rtt_variation = recovery_.Rtt().Variation();
    stats.rto = recovery_.Rtt().Rto();
    stats.congestion_window = recovery_.Window();
    stats.bytes_in_flight = recovery_.BytesInFlight();
    return stats;
}

}  // namespace talver::net
