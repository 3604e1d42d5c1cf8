/*
 * Runs the DTLS sessions of many clients over one stream of datagrams without doing any I/O
 * itself. Receive, Write, Close and OnTimer drive the sessions and leave their results in two
 * queues, which the owner empties with PollDatagram and PollEvent; NextDeadline says when OnTimer
 * is due. An address without a session must first pass the listener's cookie exchange. A client
 * that starts over from an address with an established session handshakes in replacing_, and the
 * old session keeps working until the new handshake succeeds. Each address in handshaking_ also
 * has an entry in sessions_, and per_ip_ counts the entries of sessions_ but not those of
 * replacing_.
 */
#include "net/dtls/DtlsServer.h"

namespace talver::net {
namespace {

constexpr uint8_t kHandshake = 22;    // record content type
constexpr uint8_t kClientHello = 1;   // handshake message type
constexpr size_t kRecordHeader = 13;  // type, version, epoch, sequence, length

// Returns whether `datagram` opens with an unencrypted ClientHello record.
bool IsClientHello(std::span<const uint8_t> d) {
    // The size test guarantees that the byte after the header exists. Version byte 0xFE is common
    // to DTLS 1.0 and 1.2, and bytes 3 and 4 are the epoch, zero while nothing is encrypted.
    return d.size() > kRecordHeader && d[0] == kHandshake && d[1] == 0xFE && d[3] == 0 &&
           d[4] == 0 && d[kRecordHeader] == kClientHello;
}

// Returns the epoch of `datagram`'s first record (0 before ChangeCipherSpec).
uint16_t Epoch(std::span<const uint8_t> d) {
    return d.size() >= kRecordHeader ? static_cast<uint16_t>(d[3] << 8 | d[4]) : 0;
}

// Leaves out the port, so that all clients behind one IP address share a count.
std::string IpKey(const PeerAddress& p) {
    auto ip = p.Ip();
    return {ip.begin(), ip.end()};
}

}  // namespace

// Maps hold entries by pointer, so one can move from replacing_ to sessions_ while references to
// it stay valid.
struct DtlsServer::Entry {
    std::unique_ptr<DtlsSession> session;  // the session with this address
    TimePoint started{};                   // when its cookie verified
    bool established = false;              // its handshake completed
};

// The listener keeps a reference to secret_, and secret_ takes its rotation from config_, so the
// members must be declared in the order config_, secret_, listener_.
DtlsServer::DtlsServer(const DtlsContext& context, RandomBytes random, DtlsServerConfig config)
    : config_(std::move(config)),
      secret_(std::move(random), config_.cookie_rotation),
      listener_(context, secret_) {}

// Defined here because destroying the maps needs the complete Entry.
DtlsServer::~DtlsServer() = default;

void DtlsServer::Receive(const PeerAddress& from, std::span<const uint8_t> datagram,
                         TimePoint now) {
    ++stats_.datagrams_in;
    stats_.bytes_in += datagram.size();
    secret_.Rotate(now);
    auto it = sessions_.find(from);
    // A ClientHello for an established session goes on to the listener, since the client may have
    // restarted. During a first handshake it goes to the session, as it may be a retransmission.
    if (it != sessions_.end() && !(it->second->established && IsClientHello(datagram))) {
        // While a replacement handshakes, its records (epoch 0, or ones the established
        // session refuses) go to it.
        if (replacing_.count(from) == 0) {
            Feed(it, datagram, now);
            return;
        }
        // An encrypted record may belong to either session: the established one tries it first,
        // and the replacement gets it only if something was refused. `it` may be dangling after
        // Feed.
        if (Epoch(datagram) != 0 && Feed(it, datagram, now)) return;
        auto next = replacing_.find(from);  // Feed may have ended the session and promoted it
        if (next != replacing_.end()) {
            next->second->session->Receive(datagram, now);
            SettleReplacement(next);
        }
        return;
    }
    DtlsListener::Outcome outcome = listener_.Listen(datagram, from);
    if (outcome.reply) {
        ++stats_.datagrams_out;
        stats_.bytes_out += outcome.reply->size();
        out_.push_back({from, std::move(*outcome.reply)});
    }
    if (!outcome.accepted) return;
    if (it != sessions_.end()) return BeginReplacement(from, std::move(outcome.accepted), now);
    Accept(from, std::move(outcome.accepted), now);
}

// Returns whether the session refused nothing. With 3 refusals counted before and 5 after, 2 are
// added to the statistics and the result is false. The difference is taken before Settle, which
// may destroy the session.
bool DtlsServer::Feed(Map::iterator it, std::span<const uint8_t> datagram, TimePoint now) {
    DtlsSession& session = *it->second->session;
    const uint64_t before = session.Stats().refused_records + session.Stats().refused_malformed;
    session.Receive(datagram, now);
    const uint64_t refused =
        session.Stats().refused_records + session.Stats().refused_malformed - before;
    stats_.refused_records += refused;
    Settle(it);
    return refused == 0;
}

void DtlsServer::BeginReplacement(const PeerAddress& from, SslPtr accepted, TimePoint now) {
    ++stats_.replacements_begun;
    replacing_.erase(from);  // a newer hello from the address wins over an older one
    // The older attempt has already been erased, so it does not count against the limit: with a
    // limit of 100 and 100 running, this address's own among them, 99 remain and the new one fits.
    if (handshaking_.size() + replacing_.size() >= config_.max_handshakes) {
        ++stats_.refused_handshakes;
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->session = std::make_unique<DtlsSession>(std::move(accepted), config_.session);
    entry->started = now;
    auto next = replacing_.emplace(from, std::move(entry)).first;
    next->second->session->Start(now);
    SettleReplacement(next);
}

// Sends what the replacement has to say, then drops it on failure or promotes it on success.
// `next` must not be used afterwards.
void DtlsServer::SettleReplacement(Map::iterator next) {
    const PeerAddress peer = next->first;
    Entry& entry = *next->second;
    Drain(peer, *entry.session);
    while (auto event = entry.session->PollEvent()) {
        if (event->kind != DtlsEventKind::HandshakeDone) {
            ++stats_.handshake_failures;
            replacing_.erase(next);  // the established session goes on
            return;
        }
        entry.established = true;
        // Ownership is taken and the map entry erased before Remove runs; otherwise Remove would
        // find the replacement and promote it itself as a session still in handshake.
        std::unique_ptr<Entry> owned = std::move(next->second);
        replacing_.erase(next);
        if (auto old = sessions_.find(peer); old != sessions_.end()) {
            Remove(old, "the client started a new session");
        }
        ++stats_.sessions_replaced;
        auto it = sessions_.emplace(peer, std::move(owned)).first;
        ++per_ip_[IpKey(peer)];
        // Remove has already queued Ended for the old session, so the owner sees Ended and then
        // Established for the same address.
        events_.push_back({DtlsServerEventKind::Established, peer, {}, {}});
        return Settle(it);
    }
}

// Checks the limits in turn and counts a refusal only under the first one reached. Sessions still
// in handshake count towards all three.
bool DtlsServer::WithinLimits(const PeerAddress& from) {
    if (sessions_.size() >= config_.max_sessions) {
        ++stats_.refused_sessions;
        return false;
    }
    if (handshaking_.size() + replacing_.size() >= config_.max_handshakes) {
        ++stats_.refused_handshakes;
        return false;
    }
    auto count = per_ip_.find(IpKey(from));
    if (count != per_ip_.end() && count->second >= config_.max_sessions_per_ip) {
        ++stats_.refused_per_ip;
        return false;
    }
    return true;
}

void DtlsServer::Accept(const PeerAddress& from, SslPtr accepted, TimePoint now) {
    if (!WithinLimits(from)) return;
    auto entry = std::make_unique<Entry>();
    entry->session = std::make_unique<DtlsSession>(std::move(accepted), config_.session);
    entry->started = now;
    auto it = sessions_.emplace(from, std::move(entry)).first;
    handshaking_.insert(from);
    ++per_ip_[IpKey(from)];
    // The entry is in all the books before the session runs, because Settle may remove it at once
    // and takes it out of them again.
    it->second->session->Start(now);
    Settle(it);
}

// Collects everything a session produced after it was driven: datagrams first, then events, then
// plaintext. It may remove the session, so callers must not touch `it` or the session afterwards.
void DtlsServer::Settle(Map::iterator it) {
    const PeerAddress peer = it->first;
    Entry& entry = *it->second;
    Drain(peer, *entry.session);
    while (auto event = entry.session->PollEvent()) {
        switch (event->kind) {
            case DtlsEventKind::HandshakeDone:
                entry.established = true;
                handshaking_.erase(peer);
                events_.push_back({DtlsServerEventKind::Established, peer, {}, {}});
                break;
            case DtlsEventKind::HandshakeFailed:
                ++stats_.handshake_failures;
                return Remove(it, event->reason);
            case DtlsEventKind::Closed:
                // Records that arrived ahead of the close are still delivered, before Remove
                // destroys the session holding them.
                while (auto record = entry.session->Read()) {
                    events_.push_back({DtlsServerEventKind::Record, peer, std::move(*record), {}});
                }
                return Remove(it, "closed by the peer");
            case DtlsEventKind::Failed:
                return Remove(it, event->reason);
        }
    }
    while (auto record = entry.session->Read()) {
        events_.push_back({DtlsServerEventKind::Record, peer, std::move(*record), {}});
    }
}

void DtlsServer::Drain(const PeerAddress& to, DtlsSession& session) {
    while (auto datagram = session.PollDatagram()) {
        ++stats_.datagrams_out;
        stats_.bytes_out += datagram->size();
        out_.push_back({to, std::move(*datagram)});
    }
}

// Ends a session and undoes its bookkeeping, then promotes a waiting replacement. The address is
// copied first because the map's key dies with the entry.
void DtlsServer::Remove(Map::iterator it, const std::string& ended_reason) {
    const PeerAddress peer = it->first;
    // Only sessions announced as Established get an Ended event; a failed handshake passes
    // silently.
    if (it->second->established) {
        events_.push_back({DtlsServerEventKind::Ended, peer, {}, ended_reason});
    }
    handshaking_.erase(peer);
    auto count = per_ip_.find(IpKey(peer));
    // A count that reaches zero is erased, so the map does not grow with every address ever seen.
    if (count != per_ip_.end() && --count->second == 0) per_ip_.erase(count);
    // The erase must precede the promotion, because emplace does nothing while the key exists.
    sessions_.erase(it);
    if (auto next = replacing_.find(peer); next != replacing_.end()) {
        // The handshake that was to replace the session now stands on its own.
        sessions_.emplace(peer, std::move(next->second));
        replacing_.erase(next);
        // The promoted entry keeps its own start time, so its handshake timeout is not extended.
        handshaking_.insert(peer);
        ++per_ip_[IpKey(peer)];
    }
}

bool DtlsServer::Write(const PeerAddress& to, std::span<const uint8_t> plaintext) {
    auto it = sessions_.find(to);
    if (it == sessions_.end() || !it->second->established) return false;
    const bool written = it->second->session->Write(plaintext);
    // Settling moves the encrypted datagrams to the queue. The result was saved first, as the
    // session may be gone after this.
    Settle(it);
    return written;
}

void DtlsServer::Close(const PeerAddress& peer) {
    auto it = sessions_.find(peer);
    if (it == sessions_.end()) return;
    it->second->session->Close();
    // Queues the session's last datagrams before Remove destroys it.
    Drain(peer, *it->second->session);
    it->second->established = false;  // no Ended event: the owner asked for it
    // CloseAll passes a reference to the map's own key, so `peer` must not be used after this
    // call. A waiting replacement is promoted here and then occupies the address.
    Remove(it, "");
}

// Takes the first entry anew each time, since Close erases it and may promote a replacement in its
// place; an address with both takes two rounds.
void DtlsServer::CloseAll() {
    while (!sessions_.empty()) Close(sessions_.begin()->first);
}

std::optional<DtlsServer::Outgoing> DtlsServer::PollDatagram() {
    if (out_.empty()) return std::nullopt;
    Outgoing outgoing = std::move(out_.front());
    out_.pop_front();
    return outgoing;
}

std::optional<DtlsServerEvent> DtlsServer::PollEvent() {
    if (events_.empty()) return std::nullopt;
    DtlsServerEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

// Returns the earliest of the secret's rotation, the handshake timeouts and the sessions' own
// deadlines. With rotation at 30 s, a handshake begun at 5 s with a 10 s timeout and a session
// deadline at 6 s, it is 6 s. Established sessions contribute none.
std::optional<TimePoint> DtlsServer::NextDeadline() const {
    std::optional<TimePoint> next = secret_.NextRotation();
    auto earlier = [&next](TimePoint t) {
        if (!next || t < *next) next = t;
    };
    for (const PeerAddress& peer : handshaking_) {
        const Entry& entry = *sessions_.at(peer);
        earlier(entry.started + config_.handshake_timeout);
        if (auto deadline = entry.session->NextDeadline()) earlier(*deadline);
    }
    for (const auto& [peer, entry] : replacing_) {
        earlier(entry->started + config_.handshake_timeout);
        if (auto deadline = entry->session->NextDeadline()) earlier(*deadline);
    }
    return next;
}

void DtlsServer::OnTimer(TimePoint now) {
    secret_.Rotate(now);
    // Works on a copy, because Settle and Remove change handshaking_ during the loop.
    const std::vector<PeerAddress> pending(handshaking_.begin(), handshaking_.end());
    for (const PeerAddress& peer : pending) {
        auto it = sessions_.find(peer);
        if (it == sessions_.end()) continue;
        // Reaching the deadline exactly counts as expired, so a timer set from NextDeadline makes
        // progress instead of firing again for the same instant.
        if (now >= it->second->started + config_.handshake_timeout) {
            ++stats_.handshake_timeouts;
            Remove(it, "");
            continue;
        }
        it->second->session->OnTimer(now);
        Settle(it);
    }
    const std::vector<PeerAddress> replacing = [this] {
        std::vector<PeerAddress> peers;
        for (const auto& [peer, entry] : replacing_) peers.push_back(peer);
        return peers;
    }();
    for (const PeerAddress& peer : replacing) {
        auto next = replacing_.find(peer);
        if (next == replacing_.end()) continue;
        if (now >= next->second->started + config_.handshake_timeout) {
            ++stats_.handshake_timeouts;
            // Only the replacement is dropped; the established session carries on.
            replacing_.erase(next);
            continue;
        }
        next->second->session->OnTimer(now);
        SettleReplacement(next);
    }
}

// `ip` must be in the same byte form as PeerAddress::Ip returns, since the bytes are the key.
// Sessions still in handshake are included.
size_t DtlsServer::SessionsFrom(std::span<const uint8_t> ip) const {
    auto count = per_ip_.find(std::string(ip.begin(), ip.end()));
    return count == per_ip_.end() ? 0 : count->second;
}

}  // namespace talver::net
