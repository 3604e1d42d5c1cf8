/*
 * Drives one device's relay session as a state machine that goes from Hello through Binding to
 * Bound and ends in Done. Calls change the state and append to queues of outgoing records,
 * incoming payloads and events, which the owner drains by polling. Time enters only through the
 * now arguments, and the timestamps kept from them decide what NextDeadline returns and OnTimer
 * does. Start must come first, since Receive drops what arrives in Idle.
 */
#include "net/relay/RelayClient.h"

#include <stdexcept>

#include "net/codec/DecodeError.h"
#include "net/relay/RelayAuth.h"

namespace talver::net {

RelayClient::RelayClient(RelayCredentials credentials, RelayClientConfig config)
    : credentials_(std::move(credentials)), config_(config) {
    // The probe is encoded only for its exception, so credentials that cannot be encoded fail here
    // and not inside Receive, when the challenge arrives.
    RelayBind probe;
    probe.role = credentials_.role;
    probe.allocation_id = credentials_.allocation_id;
    probe.connection_data = credentials_.connection_data;
    probe.host_connection_data = credentials_.host_connection_data;
    (void)EncodeRelayBind(probe);  // throws std::invalid_argument for unusable credentials
}

void RelayClient::Start(TimePoint now) {
    if (state_ != State::Idle) return;
    state_ = State::Hello;
    started_ = now;
    pending_ = EncodeRelayHello({});
    Queue(pending_, now);
}

void RelayClient::Receive(std::span<const uint8_t> record, TimePoint now) {
    if (state_ == State::Bound) last_heard_ = now;  // anything at all: the relay is there
    if (state_ == State::Bound && !record.empty() &&
        record[0] == static_cast<uint8_t>(RelayMessageType::Data)) {
        if (record.size() > 1 + kMaxRelayPayload) {
            ++dropped_;
            return;
        }
        // The first byte is the message type, so a 5-byte record yields a 4-byte payload and a
        // lone type byte an empty one.
        in_.emplace_back(record.begin() + 1, record.end());
        return;
    }
    RelayMessage message;
    try {
        message = DecodeRelayMessage(record);
    } catch (const DecodeError&) {
        ++dropped_;
        return;
    }
    if (auto* challenge = std::get_if<RelayChallenge>(&message)) {
        // If a resent Hello is answered twice, the second challenge finds the state at Binding and
        // is dropped, so the pending bind stays unchanged.
        if (state_ == State::Hello) return OnChallenge(*challenge, now);
    } else if (auto* bound = std::get_if<RelayBound>(&message)) {
        if (state_ == State::Binding && bound->role == credentials_.role) {
            state_ = State::Bound;
            // Both times start here, so the first probe falls one interval after binding and
            // silence is counted from the bind.
            last_heard_ = now;
            last_probe_ = now;
            pending_.clear();
            peer_present_ = bound->peer_present;
            events_.push_back({RelayClientEventKind::Bound, peer_present_, {}, {}});
            return;
        }
    } else if (auto* refused = std::get_if<RelayRefused>(&message)) {
        if (state_ == State::Hello || state_ == State::Binding) {
            return Finish({RelayClientEventKind::Refused, false, refused->reason, {}});
        }
    } else if (std::holds_alternative<RelayPeerJoined>(message)) {
        if (state_ == State::Bound) {
            peer_present_ = true;
            events_.push_back({RelayClientEventKind::PeerJoined, true, {}, {}});
            return;
        }
    } else if (std::holds_alternative<RelayPeerLeft>(message)) {
        if (state_ == State::Bound) {
            peer_present_ = false;
            events_.push_back({RelayClientEventKind::PeerLeft, false, {}, {}});
            return;
        }
    } else if (std::holds_alternative<RelayKeepalive>(message)) {
        if (state_ == State::Bound) return;  // the answer to a probe
    } else if (auto* closing = std::get_if<RelayClosing>(&message)) {
        if (state_ != State::Done && state_ != State::Idle) {
            return Finish({RelayClientEventKind::Closed, false, {}, closing->reason});
        }
    }
    ++dropped_;  // a message the relay does not send, or one out of place
}

void RelayClient::OnChallenge(const RelayChallenge& challenge, TimePoint now) {
    if (challenge.protocol != kRelayProtocolVersion) {
        return Finish({RelayClientEventKind::Refused, false, RelayRefusal::Protocol, {}});
    }
    RelayBind bind;
    bind.role = credentials_.role;
    bind.allocation_id = credentials_.allocation_id;
    bind.connection_data = credentials_.connection_data;
    bind.host_connection_data = credentials_.host_connection_data;
    bind.nonce = challenge.nonce;
    // The proof covers the fields set above, so signing comes last.
    bind.proof = SignRelayBind(credentials_.key, bind);
    state_ = State::Binding;
    // Resends must be byte for byte the same: the relay recognises a repeated bind by comparing it
    // whole, and its nonce is already used up. started_ is left alone, so bind_timeout spans Hello
    // and Bind together.
    pending_ = EncodeRelayBind(bind);
    Queue(pending_, now);
}

bool RelayClient::Send(std::span<const uint8_t> payload, TimePoint now) {
    if (state_ != State::Bound) return false;
    // Encoding runs before Queue, so an oversized payload throws with nothing queued and
    // last_sent_ unchanged.
    Queue(EncodeRelayData(payload), now);
    return true;
}

void RelayClient::Leave() {
    if (state_ == State::Idle || state_ == State::Done) {
        state_ = State::Done;
        return;
    }
    out_.push_back(EncodeRelaySignal(RelayMessageType::Leave));
    state_ = State::Done;
    pending_.clear();
}

// Ends the session with one event. out_ and in_ are kept, so payloads received before the end can
// still be read.
void RelayClient::Finish(RelayClientEvent event) {
    state_ = State::Done;
    pending_.clear();
    peer_present_ = false;
    events_.push_back(event);
}

void RelayClient::Queue(std::vector<uint8_t> record, TimePoint now) {
    last_sent_ = now;
    out_.push_back(std::move(record));
}

std::optional<TimePoint> RelayClient::NextDeadline() const {
    switch (state_) {
        case State::Hello:
        case State::Binding:
            return std::min(last_sent_ + config_.retry, started_ + config_.bind_timeout);
        case State::Bound: {
            // With the defaults, a last send and a last record both at 20 s give min(30, 21), then
            // min(21, 28), so the timer is due at 21 s.
            TimePoint next = std::min(last_sent_ + config_.keepalive, NextProbe());
            if (config_.silence.count() > 0) next = std::min(next, last_heard_ + config_.silence);
            return next;
        }
        case State::Idle:
        case State::Done:
            break;
    }
    return std::nullopt;
}

void RelayClient::OnTimer(TimePoint now) {
    if (state_ == State::Hello || state_ == State::Binding) {
        if (now >= started_ + config_.bind_timeout) {
            return Finish({RelayClientEventKind::TimedOut, false, {}, {}});
        }
        if (now >= last_sent_ + config_.retry) Queue(pending_, now);
    } else if (state_ == State::Bound) {
        // Checked before probing: with the defaults and a last record at 20 s, timely calls probe
        // at 21 to 27 s, and at 28 s the session ends without another probe.
        if (config_.silence.count() > 0 && now >= last_heard_ + config_.silence) {
            return Finish({RelayClientEventKind::Silent, false, {}, {}});
        }
        if (now >= NextProbe()) {
            last_probe_ = now;
            Queue(EncodeRelaySignal(RelayMessageType::Keepalive), now);
        } else if (now >= last_sent_ + config_.keepalive) {
            Queue(EncodeRelaySignal(RelayMessageType::Keepalive), now);
        }
    }
}

TimePoint RelayClient::NextProbe() const {
    // Taking the later time restarts the wait after each record heard and keeps unanswered probes
    // one interval apart.
    return std::max(last_heard_, last_probe_) + config_.probe;
}

std::optional<std::vector<uint8_t>> RelayClient::PollRecord() {
    if (out_.empty()) return std::nullopt;
    auto record = std::move(out_.front());
    out_.pop_front();
    return record;
}

std::optional<std::vector<uint8_t>> RelayClient::ReadPayload() {
    if (in_.empty()) return std::nullopt;
    auto payload = std::move(in_.front());
    in_.pop_front();
    return payload;
}

std::optional<RelayClientEvent> RelayClient::PollEvent() {
    if (events_.empty()) return std::nullopt;
    auto event = events_.front();
    events_.pop_front();
    return event;
}

}  // namespace talver::net
