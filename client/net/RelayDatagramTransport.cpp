/*
 * Carries datagrams through a relay inside a DTLS session over its own UDP socket. Incoming data
 * passes from the socket through DTLS to the relay client, whose payloads go to OnDatagram;
 * outgoing data takes the reverse path. The two sessions only queue their output, so Pump() has to
 * run after each input to move it on and set the timer. Configure() comes before Open(), and
 * Close() or Fail() drops both sessions.
 */
#include "client/net/RelayDatagramTransport.h"

#include <algorithm>
#include <exception>

#include "core/platform/Log.h"

namespace talver {

namespace {

constexpr const char* kDomain = "relay";

net::TimePoint Now() {
    return net::ChannelClock::now();
}

}  // namespace

RelayDatagramTransport::RelayDatagramTransport(Log& log, std::string caFile, FaultConfig faults)
    : log_(log), caFile_(std::move(caFile)), udp_(faults) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const auto now = Now();
        if (dtls_) dtls_->OnTimer(now);
        if (relay_) relay_->OnTimer(now);
        Pump();
    });
    udp_.OnDatagram = [this](std::span<const uint8_t> d) {
        OnUdp(d);
        return true;
    };
    udp_.OnReceived = [this] {
        Pump();
        // Handshake and control traffic alone does not reach the owner's OnReceived; OnUdp() sets
        // the flag when a payload came out. It is cleared before the call, so the callback starts
        // with a fresh state.
        if (delivered_) {
            delivered_ = false;
            if (OnReceived) OnReceived();
        }
    };
}

RelayDatagramTransport::~RelayDatagramTransport() {
    Close();
}

void RelayDatagramTransport::Configure(const RelayServerData& data, bool asHost) {
    net::RelayCredentials c;
    c.role = asHost ? net::RelayRole::Host : net::RelayRole::Client;
    c.allocation_id = data.allocationIdBytes;
    c.key = data.key;
    c.connection_data = data.connectionData;
    c.host_connection_data = data.hostConnectionData;
    credentials_ = std::move(c);
}

// The role is ignored: host and client both connect out to the relay, and their difference lies in
// the credentials. Success means only that the handshake was started; Send() drops datagrams until
// the relay has bound.
std::optional<std::string> RelayDatagramTransport::Open(Role, const std::string& address,
                                                        uint16_t port) {
    Close();
    if (!credentials_) return std::string("no relay allocation set");
    try {
        relay_ = std::make_unique<net::RelayClient>(*credentials_);
        // The context is kept over later opens; the two sessions are made anew each time.
        if (!context_) context_ = net::DtlsContext::Client({caFile_, ""});
        dtls_ = std::make_unique<net::DtlsSession>(*context_, net::DtlsSessionConfig{address});
    } catch (const std::exception& e) {
        relay_.reset();
        dtls_.reset();
        return std::string("relay session: ") + e.what();
    }
    if (auto error = udp_.Open(Role::Client, address, port)) {
        relay_.reset();
        dtls_.reset();
        return error;
    }
    dtls_->Start(Now());
    Pump();
    return std::nullopt;
}

// The order matters: the leave record must be written while DTLS is still open, and the DTLS
// output must be sent before the socket closes. Without an established session there is no leave
// record, and with no session at all only the timer and socket are closed.
void RelayDatagramTransport::Close() {
    timer_.stop();
    if (relay_ && dtls_ && dtls_->Established()) {
        relay_->Leave();
        while (auto record = relay_->PollRecord()) dtls_->Write(*record);
    }
    if (dtls_) {
        dtls_->Close();
        while (auto d = dtls_->PollDatagram()) udp_.Send(*d);
    }
    relay_.reset();
    dtls_.reset();
    udp_.Close();
}

void RelayDatagramTransport::Send(std::span<const uint8_t> datagram) {
    if (!relay_ || !relay_->Bound()) return;
    try {
        relay_->Send(datagram, Now());
    } catch (const std::length_error&) {
        return;  // over the relay's payload size: lost, like any datagram too big for the wire
    }
    Pump();
}

void RelayDatagramTransport::OnUdp(std::span<const uint8_t> datagram) {
    if (!dtls_) return;
    const auto now = Now();
    dtls_->Receive(datagram, now);
    while (auto record = dtls_->Read()) {
        if (relay_) relay_->Receive(*record, now);
    }
    // relay_ is tested on each round because a handler that calls Close() resets it.
    while (relay_) {
        auto payload = relay_->ReadPayload();
        if (!payload) break;
        delivered_ = true;
        if (OnDatagram) OnDatagram(*payload);
    }
}

// Unlike Close(), sends no farewell to the relay.
void RelayDatagramTransport::Fail(const std::string& why) {
    log_.Error(kDomain, why);
    timer_.stop();
    relay_.reset();
    dtls_.reset();
    udp_.Close();
}

// DTLS events come first: the end of the handshake starts the relay client, whose first records
// can then leave in this same pass. After Fail() the sessions are gone, so the function must
// return at once.
void RelayDatagramTransport::Pump() {
    if (!dtls_) return;
    const auto now = Now();
    while (auto event = dtls_->PollEvent()) {
        if (event->kind == net::DtlsEventKind::HandshakeDone) {
            if (relay_) relay_->Start(now);
        } else {
            Fail("DTLS session to the relay ended: " + event->reason);
            return;
        }
    }
    while (relay_) {
        auto event = relay_->PollEvent();
        if (!event) break;
        using K = net::RelayClientEventKind;
        if (event->kind == K::Refused || event->kind == K::Closed || event->kind == K::TimedOut) {
            Fail("the relay ended the session (event " +
                 std::to_string(static_cast<int>(event->kind)) + ")");
            return;
        }
        if (event->kind == K::Bound) log_.Write(kDomain, "bound at the relay");
    }
    // Until the handshake is done, the relay's records stay queued in relay_.
    if (relay_ && dtls_->Established()) {
        while (auto record = relay_->PollRecord()) dtls_->Write(*record);
    }
    while (auto d = dtls_->PollDatagram()) udp_.Send(*d);
    Arm();
}

void RelayDatagramTransport::Arm() {
    std::optional<net::TimePoint> next = dtls_ ? dtls_->NextDeadline() : std::nullopt;
    if (relay_) {
        if (auto r = relay_->NextDeadline()) next = next ? std::min(*next, *r) : *r;
    }
    if (!next) {
        timer_.stop();
        return;
    }
    // The cast cuts off the fraction and the 1 makes up for it: 2.3 ms left gives 3. A wait of
    // over a minute is cut to 60000 ms; the timeout then ends in Pump(), which arms the timer
    // again for the rest.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(*next - Now()).count() + 1;
    timer_.start(static_cast<int>(std::clamp<long long>(ms, 0, 60000)));
}

}  // namespace talver
