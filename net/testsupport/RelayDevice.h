#pragma once
// Test and benchmark helper: a device's end of a relay connection as the device will run it,
// a DTLS client session with the relay protocol inside. Without I/O: the owner moves
// datagrams and time.

#include <optional>
#include <vector>

#include "net/dtls/DtlsSession.h"
#include "net/relay/RelayClient.h"

namespace talver::net::test {

class RelayDevice {
  public:
    RelayDevice(const DtlsContext& context, std::string host_name, RelayCredentials credentials,
                RelayClientConfig config = {})
        : dtls_(context, {std::move(host_name)}), relay_(std::move(credentials), config) {}

    // Starts the DTLS handshake; the relay protocol starts when it completes.
    void Start(TimePoint now) { dtls_.Start(now), Settle(now); }

    // Takes one datagram from the relay.
    void Receive(std::span<const uint8_t> datagram, TimePoint now) {
        dtls_.Receive(datagram, now);
        Settle(now);
        while (auto record = dtls_.Read()) relay_.Receive(*record, now);
        Flush();
    }

    // Runs the timers due at `now`.
    void OnTimer(TimePoint now) {
        dtls_.OnTimer(now);
        Settle(now);
        if (dtls_.Established()) relay_.OnTimer(now);
        Flush();
    }

    // Returns the next datagram to send to the relay.
    std::optional<std::vector<uint8_t>> PollDatagram() { return dtls_.PollDatagram(); }

    // Sends `payload` to the peer through the relay; false when not bound.
    bool Send(std::span<const uint8_t> payload, TimePoint now) {
        const bool sent = relay_.Send(payload, now);
        Flush();
        return sent;
    }

    // Sends the relay protocol's Leave, then close_notify.
    void Leave() {
        relay_.Leave();
        Flush();
        dtls_.Close();
    }

    std::optional<std::vector<uint8_t>> ReadPayload() { return relay_.ReadPayload(); }

    // Returns the relay events seen since the last call.
    std::vector<RelayClientEvent> Events() {
        std::vector<RelayClientEvent> out;
        while (auto e = relay_.PollEvent()) out.push_back(*e);
        return out;
    }

    // Returns the DTLS events seen since the last call.
    std::vector<DtlsEvent> DtlsEvents() {
        std::vector<DtlsEvent> out;
        std::swap(out, dtls_events_);
        return out;
    }

    RelayClient& Relay() { return relay_; }
    DtlsSession& Dtls() { return dtls_; }

    bool keep_written = false;                  // keep a copy of every record written
    std::vector<std::vector<uint8_t>> written;  // the records written, when kept

  private:
    void Settle(TimePoint now) {
        while (auto e = dtls_.PollEvent()) {
            if (e->kind == DtlsEventKind::HandshakeDone) relay_.Start(now);
            dtls_events_.push_back(std::move(*e));
        }
        Flush();
    }

    void Flush() {
        if (!dtls_.Established()) return;
        while (auto record = relay_.PollRecord()) {
            dtls_.Write(*record);
            if (keep_written) written.push_back(std::move(*record));
        }
    }
    DtlsSession dtls_;
    RelayClient relay_;
    std::vector<DtlsEvent> dtls_events_;
};

}  // namespace talver::net::test
