#pragma once
// Test helper: a reliable channel whose datagrams travel as DTLS records, as one SimEndpoint.
// The client's channel connects once the DTLS handshake is done.

#include <memory>

#include "net/channel/ReliableChannel.h"
#include "net/dtls/DtlsSession.h"
#include "net/tests/SimNetwork.h"

namespace talver::net::test {

class SecureEnd {
  public:
    SecureEnd(const DtlsContext& context, DtlsSessionConfig dtls, Role role, ChannelConfig channel,
              RandomBytes random)
        : dtls_(context, std::move(dtls)),
          channel_(role, std::move(channel), std::move(random)),
          role_(role) {}

    // Starts the DTLS handshake (the client sends first).
    void Start(TimePoint now) { dtls_.Start(now); }

    SimEndpoint Endpoint() {
        return {[this](std::span<const uint8_t> d, TimePoint now) { Receive(d, now); },
                [this](TimePoint now) { return Poll(now); }, [this] { return Deadline(); },
                [this](TimePoint now) { Timer(now); }};
    }

    ReliableChannel& Channel() { return channel_; }
    DtlsSession& Dtls() { return dtls_; }
    std::vector<ChannelEvent>& Events() { return events_; }
    std::vector<DtlsEvent>& DtlsEvents() { return dtls_events_; }

  private:
    void Receive(std::span<const uint8_t> d, TimePoint now) {
        dtls_.Receive(d, now);
        Settle(now);
        while (auto plain = dtls_.Read()) channel_.Receive(*plain, now);
        Collect();
    }

    std::optional<std::vector<uint8_t>> Poll(TimePoint now) {
        if (auto d = dtls_.PollDatagram()) return d;
        if (!dtls_.Established()) return std::nullopt;
        auto plain = channel_.PollAnswer();  // the peer is the only sender inside DTLS
        if (!plain) plain = channel_.PollDatagram(now);
        if (plain) {
            dtls_.Write(*plain);
            return dtls_.PollDatagram();
        }
        return std::nullopt;
    }

    std::optional<TimePoint> Deadline() const {
        auto d = dtls_.NextDeadline();
        if (!dtls_.Established()) return d;
        auto c = channel_.NextDeadline();
        if (!d) return c;
        if (!c) return d;
        return std::min(*c, *d);
    }

    void Timer(TimePoint now) {
        dtls_.OnTimer(now);
        Settle(now);
        if (dtls_.Established()) channel_.OnTimer(now);
        Collect();
    }

    void Settle(TimePoint now) {
        while (auto e = dtls_.PollEvent()) {
            if (e->kind == DtlsEventKind::HandshakeDone && role_ == Role::Client) {
                channel_.Connect(now);
            }
            dtls_events_.push_back(std::move(*e));
        }
    }

    void Collect() {
        while (auto e = channel_.PollEvent()) events_.push_back(std::move(*e));
    }

    DtlsSession dtls_;                    // the secure session underneath
    ReliableChannel channel_;             // the channel riding inside it
    Role role_;                           // host or client
    std::vector<ChannelEvent> events_;    // channel events seen
    std::vector<DtlsEvent> dtls_events_;  // DTLS events seen
};

}  // namespace talver::net::test
