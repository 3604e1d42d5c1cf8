/*
 * Runs one host-client connection by moving data between a ReliableChannel and a datagram
 * transport. Incoming datagrams go through Receive into the channel; Pump then sends what the
 * channel has queued and passes its events to Handle, which calls the owner's callbacks. Start
 * creates the channel and opens the transport, and a channel exists whenever running_ is true.
 * After Shutdown or the peer's close, running_ is false but the channel may live on to drain or
 * linger until Stop destroys it, so the owner has to keep calling Poll.
 */
#include "core/platform/ChannelNetworkLayer.h"

#include <algorithm>
#include <stdexcept>

#include "core/platform/Log.h"
#include "core/platform/Version.h"
#include "net/channel/ReliableChannel.h"

namespace talver {

namespace {

constexpr const char* kDomain = "net";

std::string Endpoint(const std::string& address, uint16_t port) {
    return address + ":" + std::to_string(port);
}

}  // namespace

ChannelNetworkLayer::ChannelNetworkLayer(DatagramTransport& transport, Clock clock,
                                         net::RandomBytes random, Log& log,
                                         net::ChannelConfig config)
    : transport_(&transport),
      directTransport_(&transport),
      clock_(std::move(clock)),
      random_(std::move(random)),
      log_(log),
      config_(std::move(config)) {
    if (config_.version_text.empty()) config_.version_text = ProgramVersion();
}

ChannelNetworkLayer::~ChannelNetworkLayer() {
    // The callbacks are dropped before Stop so that closing the transport cannot call into an
    // owner that is itself being destroyed.
    OnWake = nullptr;
    OnClientConnected = nullptr;
    OnClientDisconnected = nullptr;
    OnMessage = nullptr;
    OnRelayLost = nullptr;
    Stop();
}

void ChannelNetworkLayer::SetDirect(const std::string& address, uint16_t port) {
    address_ = address;
    port_ = port;
    // If a channel still exists, SetTransport refuses: the new endpoint is stored, but the relay
    // transport stays selected.
    if (transport_ == relayTransport_) SetTransport(*directTransport_);
}

void ChannelNetworkLayer::SetRelay(const RelayServerData& data, bool asHost) {
    relay_ = std::make_pair(data, asHost);
    address_ = data.address;
    port_ = data.port;
    // The allocation is handed over only if the switch succeeds. During a connection the data is
    // merely recorded here; RebindRelay is the call that reconfigures a relay in use.
    if (relayTransport_ && SetTransport(*relayTransport_)) relayTransport_->Configure(data, asHost);
}

bool ChannelNetworkLayer::SetTransport(DatagramTransport& transport) {
    // A draining channel still sends through transport_, so checking running_ alone would let the
    // transport change under it.
    if (running_ || channel_) return false;
    transport_ = &transport;
    return true;
}

void ChannelNetworkLayer::SetResumeKey(std::vector<uint8_t> key) {
    // The live channel gets the key first, because the move below empties it; config_ keeps it for
    // channels created later.
    if (channel_) channel_->SetResumeKey(key);
    config_.resume_key = std::move(key);
}

bool ChannelNetworkLayer::RebindRelay(const RelayServerData& data, bool asHost) {
    if (!running_ || !relayTransport_ || transport_ != relayTransport_) return false;
    relay_ = std::make_pair(data, asHost);
    address_ = data.address;
    port_ = data.port;
    log_.Write(kDomain,
               "Сессия релея переходит на другое размещение: " + Endpoint(address_, port_));
    // Only the transport is reconfigured. The channel keeps its state, so the connection goes on
    // without a new handshake or any event to the game.
    relayTransport_->Configure(data, asHost);
    return true;
}

void ChannelNetworkLayer::RelayLost() {
    if (running_ && transport_ == relayTransport_ && OnRelayLost) OnRelayLost();
}

void ChannelNetworkLayer::DemandResumeProof(bool demand) {
    if (channel_) channel_->DemandResumeProof(demand);
    config_.demand_resume_proof = demand;
}

void ChannelNetworkLayer::SetSilenceLimit(std::chrono::milliseconds limit) {
    if (!running_ || !channel_) return;
    // The limit reaches the current channel but not config_, so the next Start returns to the
    // configured timeout.
    channel_->SetIdleTimeout(limit);
    if (OnWake) OnWake();
}

std::chrono::milliseconds ChannelNetworkLayer::Silence() const {
    if (!Connected() || !channel_) return {};
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - channel_->LastHeard());
}

INetworkLayer::PacketTally ChannelNetworkLayer::PacketsHeard() const {
    if (!Connected() || !channel_) return {};
    const net::ChannelStats stats = channel_->Stats();
    return {stats.packets_in, stats.packets_in_span};
}

bool ChannelNetworkLayer::StartHost() {
    return Start(true);
}

bool ChannelNetworkLayer::StartClient() {
    return Start(false);
}

bool ChannelNetworkLayer::Start(bool asHost) {
    if (running_) {
        log_.Error(kDomain, "Запуск невозможен: слой уже запущен");
        return false;
    }
    if (channel_) Stop();  // a channel still closing is abandoned
    const net::TimePoint now = clock_();
    try {
        // The adjustments go into a copy, so one transport's limits do not remain in config_ for a
        // later start on another. With a configured maximum of 1400 and a transport maximum of
        // 1200, the channel gets 1200.
        net::ChannelConfig config = config_;
        config.max_datagram = std::min(config.max_datagram, transport_->MaxDatagram());
        if (transport_ == relayTransport_)
            config.connect_timeout = std::max(config.connect_timeout, RELAY_CONNECT_TIMEOUT);
        channel_ = std::make_unique<net::ReliableChannel>(
            asHost ? net::Role::Host : net::Role::Client, config, random_);
    } catch (const std::exception& e) {
        log_.Error(kDomain, std::string("Неверные настройки канала: ") + e.what());
        return false;
    }
    const auto role = asHost ? DatagramTransport::Role::Host : DatagramTransport::Role::Client;
    if (auto error = transport_->Open(role, address_, port_)) {
        log_.Error(kDomain, (asHost ? "Хост не запущен: " : "Клиент не запущен: ") + *error);
        // Without this reset the layer would count as draining, and SetTransport would refuse to
        // change the transport after a failed start.
        channel_.reset();
        return false;
    }
    // These flags must be set before Pump, since Handle and PeerId read them when an event
    // arrives. Clearing lingerUntil_ keeps an old deadline from stopping the new channel.
    asHost_ = asHost;
    running_ = true;
    connected_ = false;
    peerRestarted_ = false;
    lingerUntil_.reset();
    log_.Write(kDomain, asHost ? "Хост ждёт клиента на " + Endpoint(address_, port_)
                               : "Подключение к хосту " + Endpoint(address_, port_));
    // Only the client opens the handshake; the host waits for a request to come in.
    if (!asHost) channel_->Connect(now);
    Pump(now);
    return true;
}

void ChannelNetworkLayer::Shutdown() {
    if (!running_) return;
    const net::TimePoint now = clock_();
    // Clearing running_ before Pump silences the callbacks for events still to come, while the
    // channel stays alive to deliver its queue and finish the close.
    running_ = false;
    log_.Write(kDomain, "Остановка сети: сначала уходит очередь сообщений");
    channel_->Close(now);
    Pump(now);
}

void ChannelNetworkLayer::Send(std::vector<uint8_t> message) {
    if (!running_) return;
    const net::TimePoint now = clock_();
    try {
        channel_->Send(std::move(message), now);
    } catch (const std::length_error& e) {
        // An oversized message is logged and dropped; the connection carries on.
        log_.Error(kDomain, std::string("Сообщение не отправлено: ") + e.what());
        return;
    }
    Pump(now);
}

void ChannelNetworkLayer::HostLog(const std::string& line) {
    log_.Write("game", line);
    if (!running_ || asHost_) return;
    const net::TimePoint now = clock_();
    // A client also sends its line to the host, where Handle writes it to the log under "client".
    channel_->SendLog(line, now);
    Pump(now);
}

bool ChannelNetworkLayer::ReplaceSilentClient(std::span<const uint8_t> datagram,
                                              net::TimePoint now) {
    // Replacement applies only to a connected client silent for at least 3 seconds: at 2.9 seconds
    // the datagram goes to the old channel as usual.
    if (!running_ || !asHost_ || !connected_ || now - channel_->LastHeard() < REPLACE_SILENT_AFTER)
        return false;
    if (!channel_->IsNewClient(datagram)) return false;
    std::unique_ptr<net::ReliableChannel> fresh;
    try {
        net::ChannelConfig config = config_;
        config.max_datagram = std::min(config.max_datagram, transport_->MaxDatagram());
        // The new channel is built before the old one is touched, so a failure here leaves the
        // existing connection in place.
        fresh = std::make_unique<net::ReliableChannel>(net::Role::Host, config, random_);
    } catch (const std::exception& e) {
        log_.Error(kDomain, std::string("Неверные настройки канала: ") + e.what());
        return false;
    }
    log_.Write(kDomain, "Клиент, молчавший " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                               now - channel_->LastHeard())
                                               .count()) +
                            " с, подключается заново");
    channel_ = std::move(fresh);
    // running_ stays true and no disconnect is reported; the new channel's handshake raises
    // Connected again.
    connected_ = false;
    return true;
}

bool ChannelNetworkLayer::Receive(std::span<const uint8_t> datagram, net::TimePoint now) {
    if (!channel_) return false;
    ReplaceSilentClient(datagram, now);
    // The counter is read after a possible replacement, because a new channel has its own
    // statistics. Receive then reports acceptance by whether this total stayed the same.
    const uint64_t refusedBefore = channel_->Stats().refused.Total();
    channel_->Receive(datagram, now);
    while (auto answer = channel_->PollAnswer()) transport_->Reply(*answer);
    return channel_->Stats().refused.Total() == refusedBefore;
}

void ChannelNetworkLayer::Poll(net::TimePoint now) {
    if (channel_) {
        const auto due = channel_->NextDeadline();
        if (due && *due <= now) channel_->OnTimer(now);
    }
    // The linger time applies only once the connection is over. Stop may destroy the channel here,
    // which Pump below tolerates.
    if (channel_ && !running_ && lingerUntil_ && now >= *lingerUntil_) Stop();
    Pump(now);
}

std::optional<net::TimePoint> ChannelNetworkLayer::NextDeadline() const {
    if (!channel_) return std::nullopt;
    auto next = channel_->NextDeadline();
    // The earlier of the two deadlines wins; a channel without timers still has to be woken when
    // its linger time ends.
    if (lingerUntil_ && (!next || *lingerUntil_ < *next)) next = lingerUntil_;
    return next;
}

net::ChannelStats ChannelNetworkLayer::Stats() const {
    return channel_ ? channel_->Stats() : lastStats_;
}

void ChannelNetworkLayer::Pump(net::TimePoint now) {
    // A callback may call Send or Shutdown, which lead back here. The inner call only sets
    // pumpAgain_, and the outer loop makes another pass, so events are not handled recursively.
    if (pumping_) {
        pumpAgain_ = true;
        return;
    }
    pumping_ = true;
    do {
        pumpAgain_ = false;
        while (channel_) {
            auto datagram = channel_->PollDatagram(now);
            if (!datagram) break;
            transport_->Send(*datagram);
        }
        // channel_ is tested on every turn because Handle can destroy the channel, or a callback
        // can start a new one.
        while (channel_) {
            auto event = channel_->PollEvent();
            if (!event) break;
            Handle(*event, now);
        }
        // The peer's close arrives after everything it sent: the other device is leaving.
        if (running_ && channel_ && channel_->State() == net::ChannelState::Closing) {
            // PeerGone clears running_, so the Closed event that follows finds wasRunning false
            // and the disconnect is not reported twice.
            PeerGone("второе устройство закрыло соединение");
        }
    } while (pumpAgain_);
    pumping_ = false;
    if (OnWake) OnWake();
}

void ChannelNetworkLayer::Handle(net::ChannelEvent& event, net::TimePoint now) {
    using Kind = net::ChannelEventKind;
    switch (event.kind) {
        case Kind::Connected:
            connected_ = true;
            log_.Write(kDomain, "Соединение установлено, версия второго устройства: " + event.text);
            if (running_ && OnClientConnected) OnClientConnected(CLIENT_CLIENT_ID);
            break;
        case Kind::Message:
            if (running_ && OnMessage) OnMessage(PeerId(), event.message);
            break;
        case Kind::Log:
            if (asHost_) log_.Write("client", event.text);
            break;
        case Kind::Refused:
            log_.Write(kDomain, "Клиент отклонён: " + event.text);
            break;
        case Kind::Disconnected: {
            // The old value is saved because EndChannel clears running_, and it decides whether
            // the game hears of the loss or only the log does.
            const bool wasRunning = running_;
            peerRestarted_ = event.reason == net::DisconnectReason::PeerRestarted;
            const std::string why = std::string(net::DisconnectReasonName(event.reason)) +
                                    (event.text.empty() ? "" : ": " + event.text);
            // The channel and transport are closed before PeerGone runs, so its callback can
            // already start a new connection.
            EndChannel(now, false);
            if (wasRunning) {
                PeerGone("соединение потеряно (" + why + ")");
            } else {
                log_.Write(kDomain, "Сеть остановлена без подтверждения закрытия (" + why + ")");
            }
            break;
        }
        case Kind::Closed: {
            const bool wasRunning = running_;
            // Only a connection that completed its handshake lingers; otherwise everything stops
            // at once. connected_ outlasts Shutdown for this check.
            EndChannel(now, connected_);
            if (wasRunning) {
                PeerGone("второе устройство закрыло соединение");
            } else {
                log_.Write(kDomain, "Сеть остановлена");
            }
            break;
        }
    }
}

void ChannelNetworkLayer::PeerGone(const std::string& why) {
    // The layer counts as stopped before the callback, so a Send made from inside it is ignored.
    running_ = false;
    log_.Write(kDomain, "Отключение второго устройства: " + why);
    if (OnClientDisconnected) OnClientDisconnected(PeerId());
}

void ChannelNetworkLayer::EndChannel(net::TimePoint now, bool linger) {
    running_ = false;
    // A last acknowledgement or reset still goes out.
    while (channel_) {
        // Stop would destroy datagrams still queued in the channel, so they are sent first.
        auto datagram = channel_->PollDatagram(now);
        if (!datagram) break;
        transport_->Send(*datagram);
    }
    if (linger) {
        lingerUntil_ = now + LINGER;
    } else {
        Stop();
    }
}

void ChannelNetworkLayer::Stop() {
    if (channel_) {
        // The counters are saved before the channel goes, so Stats still answers afterwards.
        // asHost_ and peerRestarted_ are also kept, for queries about the connection that ended.
        lastStats_ = channel_->Stats();
        channel_.reset();
    }
    transport_->Close();
    lingerUntil_.reset();
    running_ = false;
    connected_ = false;
}

}  // namespace talver
