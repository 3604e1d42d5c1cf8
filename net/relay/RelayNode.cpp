/*
 * Joins a DTLS server and a relay server into one node by carrying events and records between
 * them. Pump does the carrying: established sessions get a relay id, decrypted records go to the
 * relay, and its answers go back through DTLS. Every call that can produce such work ends in Pump,
 * and ids_ and peers_ must change together because each is the reverse of the other.
 */
#include "net/relay/RelayNode.h"

#include <stdexcept>

namespace talver::net {

RelayNode::RelayNode(const DtlsContext& context, RelayGrants& grants, RandomBytes random,
                     RelayNodeConfig config)
    : dtls_(context, random, std::move(config.dtls)),
      relay_(grants, std::move(random), config.relay) {}

void RelayNode::Receive(const PeerAddress& from, std::span<const uint8_t> datagram, TimePoint now) {
    dtls_.Receive(from, datagram, now);
    Pump(now);
}

std::optional<TimePoint> RelayNode::NextDeadline() const {
    auto a = dtls_.NextDeadline();
    auto b = relay_.NextDeadline();
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

void RelayNode::OnTimer(TimePoint now) {
    dtls_.OnTimer(now);
    relay_.OnTimer(now);
    Pump(now);
}

void RelayNode::Shutdown(TimePoint now) {
    // The Closing records must be pumped into DTLS before CloseAll, while peers_ still maps ids to
    // addresses.
    relay_.Shutdown(now);
    Pump(now);
    dtls_.CloseAll();
    ids_.clear();
    peers_.clear();
}

void RelayNode::Pump(TimePoint now) {
    // Loops until a whole pass finds nothing, since closing a session or writing a record may
    // queue further events.
    for (bool again = true; again;) {
        again = false;
        while (auto event = dtls_.PollEvent()) {
            again = true;
            if (event->kind == DtlsServerEventKind::Established) {
                const RelaySessionId id = next_id_++;
                ids_[event->peer] = id;
                peers_[id] = event->peer;
                relay_.Open(id, now);
                continue;
            }
            auto found = ids_.find(event->peer);
            if (found == ids_.end()) continue;
            if (event->kind == DtlsServerEventKind::Record) {
                relay_.Receive(found->second, event->record, now);
            } else {
                relay_.Close(found->second, now);
                peers_.erase(found->second);
                ids_.erase(found);
            }
        }
        while (auto out = relay_.Poll()) {
            again = true;
            auto peer = peers_.find(out->session);
            bool written = false;
            try {
                written = peer != peers_.end() && dtls_.Write(peer->second, out->record);
            } catch (const std::length_error&) {
                written = false;
            }
            if (!written) ++unwritable_;
        }
        // Runs after the Poll loop, so a session's Closing record is written before its DTLS
        // session is closed.
        while (auto ended = relay_.PollEnded()) {
            again = true;
            auto peer = peers_.find(*ended);
            if (peer == peers_.end()) continue;
            dtls_.Close(peer->second);
            ids_.erase(peer->second);
            peers_.erase(peer);
        }
    }
}

}  // namespace talver::net
