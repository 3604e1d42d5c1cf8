/*
 * Binds device sessions to the two sides of an allocation pair and passes Data between them.
 * Receive sorts each record: Hello yields a nonce, a bind goes through CheckBind and, if the side
 * is held, TakeOver, and Attach then links session and pair for Forward. Replies go to out_ and
 * sessions ended here to ended_, both drained by the owner. A bound session points at its Pair,
 * which holds the session's id; Detach cuts both links and must run before a session is erased.
 */
#include "net/relay/RelayServer.h"

#include <algorithm>

#include "net/codec/DecodeError.h"
#include "net/crypto/HmacSha256.h"
#include "net/relay/RelayAuth.h"

namespace talver::net {

// One allocation pair: the host's side and the client's side, and the pair's rate budget.
struct RelayServer::Pair {
    std::string id;             // the host allocation's id bytes
    RelaySessionId host = 0;    // session holding the host side, 0 when free
    RelaySessionId client = 0;  // session holding the client side, 0 when free
    double tokens = 0;          // Data messages the pair may still forward now
    TimePoint refilled{};       // when `tokens` was last topped up
};

// One device session.
struct RelayServer::Session {
    RelaySessionId id = 0;             // the owner's id
    TimePoint opened{};                // when the DTLS session was established
    TimePoint last_heard{};            // when the last record arrived
    std::optional<RelayNonce> nonce;   // the outstanding challenge, if any
    // The Pair is owned by pairs_ through a unique_ptr, so its address survives a rehash. It is
    // erased only once both sides are free, so a bound session's pointer stays valid.
    Pair* pair = nullptr;              // the pair this session is bound to, if any
    RelayRole role = RelayRole::Host;  // the side held, when bound
    std::vector<uint8_t> last_bind;    // the last bind received, byte for byte
    std::vector<uint8_t> last_answer;  // what it was answered
};

RelayServer::RelayServer(RelayGrants& grants, RandomBytes random, RelayServerConfig config)
    : grants_(grants), random_(std::move(random)), config_(config) {}

// Defined here because Pair and Session are incomplete in the header, and unique_ptr needs the
// complete types to delete them.
RelayServer::~RelayServer() = default;

void RelayServer::Open(RelaySessionId id, TimePoint now) {
    // Id 0 marks a free side in Pair, so a session using it could not be told from nobody.
    if (id == 0 || sessions_.count(id) != 0) return;
    auto session = std::make_unique<Session>();
    session->id = id;
    session->opened = now;
    session->last_heard = now;
    sessions_.emplace(id, std::move(session));
    if (!next_sweep_) next_sweep_ = now + config_.sweep_interval;
}

void RelayServer::Receive(RelaySessionId id, std::span<const uint8_t> record, TimePoint now) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    Session& session = *found->second;
    ++counters_.records_in;
    session.last_heard = now;
    if (!record.empty() && record[0] == static_cast<uint8_t>(RelayMessageType::Data)) {
        if (record.size() > 1 + kMaxRelayPayload) return Refuse(RelayRefusal::TooLarge);
        return Forward(session, record, now);
    }
    RelayMessage message;
    try {
        message = DecodeRelayMessage(record);
    } catch (const DecodeError&) {
        return Refuse(RelayRefusal::Malformed);
    }
    if (auto* hello = std::get_if<RelayHello>(&message)) return OnHello(session, *hello);
    if (auto* bind = std::get_if<RelayBind>(&message)) return OnBind(session, record, *bind, now);
    if (std::holds_alternative<RelayLeave>(message)) return End(id, std::nullopt);
    if (std::holds_alternative<RelayKeepalive>(message)) {
        if (!session.pair) return Refuse(RelayRefusal::NotBound);
        return Send(id, EncodeRelaySignal(RelayMessageType::Keepalive));  // the relay is here
    }
    Refuse(RelayRefusal::Malformed);  // a message only the relay sends
}

void RelayServer::OnHello(Session& session, const RelayHello& hello) {
    if (hello.protocol != kRelayProtocolVersion) {
        Refuse(RelayRefusal::Protocol);
        return Send(session.id, EncodeRelayRefused(RelayRefusal::Protocol));
    }
    if (!session.nonce) {
        session.nonce.emplace();
        random_(*session.nonce);
    }
    Send(session.id, EncodeRelayChallenge({kRelayProtocolVersion, *session.nonce}));
}

void RelayServer::OnBind(Session& session, std::span<const uint8_t> record, const RelayBind& bind,
                         TimePoint now) {
    // Must come before CheckBind: the first copy used the nonce up, so a resend would be refused
    // as AlreadyBound or StaleNonce. Refused binds are matched too, and a repeat is not counted
    // again in binds or refused.
    if (!session.last_bind.empty() &&
        std::equal(record.begin(), record.end(), session.last_bind.begin(),
                   session.last_bind.end())) {
        return Send(session.id, session.last_answer);  // our answer was lost: say it again
    }
    session.last_bind.assign(record.begin(), record.end());
    RelayGrant grant;
    if (auto refusal = CheckBind(session, bind, grant)) {
        // Occupied is the last check in CheckBind, so nonce, proof and connection data have passed
        // and grant is filled. TakeOver relies on that and must not be reached with another
        // refusal.
        if (*refusal == RelayRefusal::Occupied && TakeOver(bind, grant, now)) {
            Attach(session, bind, grant, now);
            return;
        }
        Refuse(*refusal);
        session.last_answer = EncodeRelayRefused(*refusal);
        return Send(session.id, session.last_answer);
    }
    Attach(session, bind, grant, now);
}

std::optional<RelayRefusal> RelayServer::CheckBind(Session& session, const RelayBind& bind,
                                                   RelayGrant& grant) {
    if (session.pair) return RelayRefusal::AlreadyBound;
    auto& nonce = session.nonce;
    const bool fresh = nonce && SameSecret(*nonce, bind.nonce);
    nonce.reset();  // every attempt uses the challenge up
    if (!fresh) return RelayRefusal::StaleNonce;
    auto found = grants_.Find(bind.allocation_id, bind.role);
    if (!found) return RelayRefusal::UnknownAllocation;
    grant = std::move(*found);
    if (!VerifyRelayBind(grant.key, bind)) return RelayRefusal::BadProof;
    const bool host = bind.role == RelayRole::Host;
    // A host must present empty host connection data, a client the data held in its grant. An
    // empty pair id is refused as well, since it would put unrelated allocations under one key in
    // pairs_.
    if (grant.pair.empty() || bind.connection_data != grant.connection_data ||
        bind.host_connection_data != (host ? std::vector<uint8_t>{} : grant.host_connection_data)) {
        return RelayRefusal::WrongRole;
    }
    const std::string pair_id(grant.pair.begin(), grant.pair.end());
    auto pair = pairs_.find(pair_id);
    if (pair != pairs_.end()) {
        const RelaySessionId holder = host ? pair->second->host : pair->second->client;
        if (holder != 0) return RelayRefusal::Occupied;
    }
    return std::nullopt;
}

bool RelayServer::TakeOver(const RelayBind& bind, const RelayGrant& grant, TimePoint now) {
    const auto pair = pairs_.find(std::string(grant.pair.begin(), grant.pair.end()));
    if (pair == pairs_.end()) return false;
    const RelaySessionId holder =
        bind.role == RelayRole::Host ? pair->second->host : pair->second->client;
    const auto found = sessions_.find(holder);
    // With takeover_after at 3 s and a holder last heard at 10 s, a bind at 12.9 s stays Occupied
    // and one at 13 s takes the side.
    if (found == sessions_.end() || now - found->second->last_heard < config_.takeover_after)
        return false;
    // End queues PeerLeft for the other side, or erases the pair if that side is free, so the pair
    // iterator must not be used afterwards and Attach looks the pair up again. The old session
    // gets no Closing; the owner learns of its end from PollEnded.
    End(holder, std::nullopt);
    return true;
}

void RelayServer::Attach(Session& session, const RelayBind& bind, const RelayGrant& grant,
                         TimePoint now) {
    const std::string pair_id(grant.pair.begin(), grant.pair.end());
    // A new id gives a null slot, filled below with a full budget; joining an existing pair leaves
    // its tokens as they are.
    auto& slot = pairs_[pair_id];
    if (!slot) {
        slot = std::make_unique<Pair>();
        slot->id = pair_id;
        slot->tokens = config_.pair_burst;
        slot->refilled = now;
    }
    Pair& pair = *slot;
    session.pair = &pair;
    session.role = bind.role;
    const bool host = bind.role == RelayRole::Host;
    (host ? pair.host : pair.client) = session.id;
    const RelaySessionId peer = host ? pair.client : pair.host;
    ++counters_.binds;
    grants_.Used(bind.allocation_id);
    session.last_answer = EncodeRelayBound({bind.role, peer != 0});
    Send(session.id, session.last_answer);
    if (peer != 0) Send(peer, EncodeRelaySignal(RelayMessageType::PeerJoined));
}

void RelayServer::Forward(Session& session, std::span<const uint8_t> record, TimePoint now) {
    if (!session.pair) return Refuse(RelayRefusal::NotBound);
    Pair& pair = *session.pair;
    const double elapsed = std::chrono::duration<double>(now - pair.refilled).count();
    if (elapsed > 0) {
        // With the defaults, 10 ms adds 0.01 * 5000 = 50 tokens, so 9980 becomes 10000, the cap,
        // and not 10030. Fractions are kept, so short steps still add up.
        pair.tokens = std::min(config_.pair_burst, pair.tokens + elapsed * config_.pair_rate);
        pair.refilled = now;
    }
    if (pair.tokens < 1) return Refuse(RelayRefusal::RateLimited);
    // Both directions draw on this one budget, and a message is charged even when nobody is on the
    // other side.
    pair.tokens -= 1;
    const RelaySessionId peer = session.role == RelayRole::Host ? pair.client : pair.host;
    if (peer == 0) {
        ++counters_.dropped_no_peer;
        return;
    }
    ++counters_.forwarded;
    counters_.forwarded_bytes += record.size() - 1;
    Send(peer, std::vector<uint8_t>(record.begin(), record.end()));
}

void RelayServer::Detach(Session& session) {
    if (!session.pair) return;
    Pair& pair = *session.pair;
    // Cleared first, because the Pair may be freed below.
    session.pair = nullptr;
    const bool host = session.role == RelayRole::Host;
    (host ? pair.host : pair.client) = 0;
    const RelaySessionId peer = host ? pair.client : pair.host;
    if (peer != 0) {
        Send(peer, EncodeRelaySignal(RelayMessageType::PeerLeft));
    } else {
        pairs_.erase(pair.id);
    }
}

void RelayServer::End(RelaySessionId id, std::optional<RelayCloseReason> reason) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    // Detaching first tells the peer whatever the reason. Records queued for this session stay in
    // out_, so the owner should drain Poll before acting on PollEnded if Closing is to go out.
    Detach(*found->second);
    if (reason) Send(id, EncodeRelayClosing(*reason));
    sessions_.erase(found);
    ended_.push_back(id);
}

// Queues neither Closing nor an entry in ended_, since the owner already knows. After End has run,
// a Close for the same id does nothing.
void RelayServer::Close(RelaySessionId id, TimePoint) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    Detach(*found->second);
    sessions_.erase(found);
}

void RelayServer::Shutdown(TimePoint) {
    // End erases from sessions_, which would break a loop over the map, so the ids are copied
    // first.
    std::vector<RelaySessionId> ids;
    ids.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_) ids.push_back(id);
    for (RelaySessionId id : ids) End(id, RelayCloseReason::Shutdown);
    next_sweep_.reset();
}

std::optional<TimePoint> RelayServer::NextDeadline() const {
    // Close can empty sessions_ while next_sweep_ is still set, so the map is asked first.
    if (sessions_.empty()) return std::nullopt;
    return next_sweep_;
}

void RelayServer::OnTimer(TimePoint now) {
    if (!next_sweep_ || now < *next_sweep_) return;
    std::vector<RelaySessionId> expired;
    for (const auto& [id, session] : sessions_) {
        // A bound session is judged by its last record, an unbound one by its age, so repeated
        // Hellos do not extend the time to bind. With sweeps on whole seconds, a session due at
        // 40.2 s ends at 41 s.
        const bool idle = session->pair ? now - session->last_heard >= config_.idle_timeout
                                        : now - session->opened >= config_.bind_timeout;
        if (idle) expired.push_back(id);
    }
    for (RelaySessionId id : expired) {
        ++counters_.ended_idle;
        End(id, RelayCloseReason::Idle);
    }
    // Counted from now, so a late call is not followed by catch-up sweeps.
    next_sweep_ =
        sessions_.empty() ? std::nullopt : std::optional<TimePoint>(now + config_.sweep_interval);
}

std::vector<std::vector<uint8_t>> RelayServer::PairIds() const {
    std::vector<std::vector<uint8_t>> ids;
    ids.reserve(pairs_.size());
    for (const auto& [id, pair] : pairs_) ids.emplace_back(id.begin(), id.end());
    return ids;
}

std::optional<RelayServer::Output> RelayServer::Poll() {
    if (out_.empty()) return std::nullopt;
    Output output = std::move(out_.front());
    out_.pop_front();
    return output;
}

std::optional<RelaySessionId> RelayServer::PollEnded() {
    if (ended_.empty()) return std::nullopt;
    const RelaySessionId id = ended_.front();
    ended_.pop_front();
    return id;
}

void RelayServer::Send(RelaySessionId session, std::vector<uint8_t> record) {
    // Counted when queued, before the owner polls the record.
    ++counters_.records_out;
    out_.push_back({session, std::move(record)});
}

}  // namespace talver::net
