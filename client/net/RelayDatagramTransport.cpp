/*
 * Carries datagrams through a relay: a payload goes into a relay record, the record into a DTLS
 * session, and the session's datagrams onto a UDP socket. Configure must supply credentials before
 * Open succeeds. Incoming data climbs the same layers in OnUdp, while Pump handles events, flushes
 * what is waiting and arms the timer. While wanted_ is set, a lost session is replaced after a
 * growing wait, so relay_ and dtls_ can go away in the middle of a call.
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

const char* CloseReasonName(net::RelayCloseReason reason) {
    switch (reason) {
        case net::RelayCloseReason::Shutdown:
            return "shutdown";
        case net::RelayCloseReason::Idle:
            return "idle";
        case net::RelayCloseReason::Released:
            return "released";
    }
    return "unknown";
}

std::string Seconds(net::Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

RelayDatagramTransport::RelayDatagramTransport(Log& log, std::string caFile, FaultConfig faults)
    : log_(log), caFile_(std::move(caFile)), udp_(faults) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const auto now = Now();
        // Both layers learn the time first, so that Pump sends whatever their timeouts produced
        // and sets the next wake-up.
        if (dtls_) dtls_->OnTimer(now);
        if (relay_) relay_->OnTimer(now);
        Pump();
    });
    udp_.OnDatagram = [this](std::span<const uint8_t> d) {
        OnUdp(d);
        return true;
    };
    reopen_.setSingleShot(true);
    QObject::connect(&reopen_, &QTimer::timeout, [this] {
        if (!wanted_) return;
        ++reopens_;
        OpenSession();
    });
    QObject::connect(&watch_, &QTimer::timeout, [this] { Watch(); });
    udp_.OnReceived = [this] {
        // OnUdp only takes data in; events and replies are dealt with here. The owner is told only
        // when a payload came through, so handshake traffic alone does not wake it.
        Pump();
        if (delivered_) {
            delivered_ = false;
            if (OnReceived) OnReceived();
        }
    };
}

RelayDatagramTransport::~RelayDatagramTransport() {
    Close();
}

// Before Open this only stores the credentials. On an open transport it also moves to the new
// allocation at once, keeping the present address and port when the data names none.
void RelayDatagramTransport::Configure(const RelayServerData& data, bool asHost) {
    net::RelayCredentials c;
    c.role = asHost ? net::RelayRole::Host : net::RelayRole::Client;
    c.allocation_id = data.allocationIdBytes;
    c.key = data.key;
    c.connection_data = data.connectionData;
    c.host_connection_data = data.hostConnectionData;
    credentials_ = std::move(c);
    if (!wanted_) return;
    if (!data.address.empty()) {
        address_ = data.address;
        port_ = data.port;
    }
    EndSession();
    // A retry still pending from the old session would otherwise fire later and replace the new
    // one.
    reopen_.stop();
    reopenWait_ = REOPEN_FIRST;
    ++reopens_;
    OpenSession();
}

// Errors returned here leave wanted_ false, so nothing is retried. Once the socket is open the
// call succeeds, and later session failures are logged and retried instead of returned.
std::optional<std::string> RelayDatagramTransport::Open(Role, const std::string& address,
                                                        uint16_t port) {
    Close();
    if (!credentials_) return std::string("no relay allocation set");
    try {
        if (!context_) context_ = net::DtlsContext::Client({caFile_, ""});
    } catch (const std::exception& e) {
        return std::string("relay session: ") + e.what();
    }
    address_ = address;
    port_ = port;
    if (auto error = udp_.Open(Role::Client, address, port)) return error;
    wanted_ = true;
    reopenWait_ = REOPEN_FIRST;
    OpenSession();
    watch_.start(1000);
    return std::nullopt;
}

// Builds a fresh relay client and DTLS session and starts the handshake. The first call finds the
// socket opened by Open; after EndSession or Fail has closed it, a new one is opened here. A
// failure leaves both pointers null and schedules another try.
void RelayDatagramTransport::OpenSession() {
    try {
        relay_ = std::make_unique<net::RelayClient>(*credentials_);
        net::DtlsSessionConfig config{address_};
        config.initial_retransmit = HANDSHAKE_RETRANSMIT_FIRST;
        config.longest_retransmit = HANDSHAKE_RETRANSMIT_MOST;
        dtls_ = std::make_unique<net::DtlsSession>(*context_, config);
    } catch (const std::exception& e) {
        relay_.reset();
        dtls_.reset();
        log_.Error(kDomain, std::string("relay session: ") + e.what());
        Reopen(reopenWait_);
        return;
    }
    // Each session from a port of its own: the relay tells its sessions apart by address.
    if (!udp_.IsOpen()) {
        if (auto error = udp_.Open(Role::Client, address_, port_)) {
            log_.Error(kDomain, "relay session: " + *error);
            relay_.reset();
            dtls_.reset();
            Reopen(reopenWait_);
            return;
        }
    }
    lastOpen_ = Now();
    dtls_->Start(lastOpen_);
    Pump();
}

void RelayDatagramTransport::EndSession() {
    timer_.stop();
    // The order matters: the leave record needs an established session to travel in, the DTLS
    // close comes after it, and both must be sent before the socket closes.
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

void RelayDatagramTransport::Close() {
    // Cleared first, since Reopen and Watch do nothing once the transport is no longer wanted.
    wanted_ = false;
    reopen_.stop();
    watch_.stop();
    EndSession();
}

void RelayDatagramTransport::Reopen(std::chrono::milliseconds after) {
    if (!wanted_) return;
    reopen_.start(static_cast<int>(after.count()));
}

// Runs every second to catch a handshake that neither finishes nor fails. It holds back while a
// retry is already scheduled, and until REJOIN_UNBOUND has passed since the last start.
void RelayDatagramTransport::Watch() {
    if (!wanted_ || !dtls_ || dtls_->Established() || reopen_.isActive()) return;
    if (Now() - lastOpen_ < REJOIN_UNBOUND) return;
    log_.Write(kDomain, "no DTLS session with the relay after " + Seconds(REJOIN_UNBOUND) +
                            ": starting the handshake again on a new session");
    EndSession();
    ++reopens_;
    OpenSession();
}

void RelayDatagramTransport::Send(std::span<const uint8_t> datagram) {
    // Until the bind is confirmed datagrams are dropped, not queued; the layer above sees them as
    // ordinary loss.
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
    // relay_ is tested on each round because OnDatagram runs the owner's code, which may close
    // this transport.
    while (relay_) {
        auto payload = relay_->ReadPayload();
        if (!payload) break;
        delivered_ = true;
        if (OnDatagram) OnDatagram(*payload);
    }
}

// Drops the session and, while the transport is wanted, schedules the next one. relay_ and dtls_
// are null on return, so callers must stop using them at once.
void RelayDatagramTransport::Fail(const std::string& why, bool closeFirst) {
    if (closeFirst) {
        EndSession();  // tells a relay that is still there, so that it frees the side at once
    } else {
        timer_.stop();
        relay_.reset();
        dtls_.reset();
        udp_.Close();
    }
    if (!wanted_) {
        log_.Error(kDomain, why);
        return;
    }
    // The match goes on above: the session is opened again.
    log_.Write(kDomain, why + "; opening the relay session again in " +
                            std::to_string(reopenWait_.count()) + " ms");
    Reopen(reopenWait_);
    // Doubled after the retry is scheduled: successive failures wait REOPEN_FIRST, twice that,
    // four times that, up to REOPEN_MOST. A successful bind sets it back.
    reopenWait_ = std::min(reopenWait_ * 2, REOPEN_MOST);
}

// Returns false once an event has ended the session. By then OnAllocationLost may even have opened
// a new one through Configure, so the caller must not carry on with the old.
bool RelayDatagramTransport::PollRelayEvents() {
    using K = net::RelayClientEventKind;
    while (relay_) {
        auto event = relay_->PollEvent();
        if (!event) break;
        switch (event->kind) {
            case K::Bound:
                reopenWait_ = REOPEN_FIRST;
                log_.Write(kDomain, "bound at the relay");
                break;
            case K::PeerJoined:
            case K::PeerLeft:
                break;
            case K::Closed:
                // Fail comes before OnAllocationLost, so a Configure made from that callback
                // cancels the retry just scheduled and opens with the new credentials at once.
                Fail(std::string("the relay closed the session: ") +
                     CloseReasonName(event->close_reason));
                // A released allocation is gone for good: the match needs a new one.
                if (event->close_reason == net::RelayCloseReason::Released && OnAllocationLost)
                    OnAllocationLost();
                return false;
            case K::Refused:
                Fail(std::string("the relay refused the bind: ") +
                     net::RelayRefusalName(event->refusal));
                if (event->refusal == net::RelayRefusal::UnknownAllocation && OnAllocationLost)
                    OnAllocationLost();
                return false;
            case K::TimedOut:
                Fail("no answer from the relay to the bind");
                return false;
            case K::Silent:
                Fail("nothing from the relay for " + Seconds(net::RelayClientConfig{}.silence) +
                         ": binding again on a new session",
                     true);
                return false;
        }
    }
    return true;
}

void RelayDatagramTransport::Pump() {
    if (!dtls_) return;
    const auto now = Now();
    // The relay's own word first: its closing reason arrives just before the DTLS close.
    if (!PollRelayEvents()) return;
    while (auto event = dtls_->PollEvent()) {
        if (event->kind == net::DtlsEventKind::HandshakeDone) {
            // The bind can only start now, as its records travel inside the finished DTLS session.
            if (relay_) relay_->Start(now);
        } else {
            const bool closed = event->kind == net::DtlsEventKind::Closed;
            std::string why = closed ? "closed by the relay" : event->reason;
            if (why.empty()) why = "the handshake failed";
            Fail("DTLS session to the relay ended: " + why);
            return;
        }
    }
    // Records become datagrams before the datagrams are sent, so that a payload queued by Send
    // leaves in this same call.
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
    // The cast cuts off the fraction and the added 1 makes up for it, so 4.3 ms waits 5 and does
    // not wake early. A deadline beyond 60000 ms wakes sooner, finds nothing due and is armed
    // again by Pump.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(*next - Now()).count() + 1;
    timer_.start(static_cast<int>(std::clamp<long long>(ms, 0, 60000)));
}

}  // namespace talver
