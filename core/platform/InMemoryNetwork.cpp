/*
 * Joins a host and a client layer through one queue held by the link. Sending, forwarding log
 * lines, starting and stopping put timed items on that queue; Pump takes out the due ones, and
 * Deliver updates the receiving end and calls its handlers. No handler runs until Pump is called,
 * so the owner must keep calling it as the clock advances.
 */
#include "core/platform/InMemoryNetwork.h"

#include "core/platform/Log.h"

namespace talver {

InMemoryNetworkLayer::InMemoryNetworkLayer(InMemoryLink& link, bool hostEnd, Log& log)
    : link_(link), hostEnd_(hostEnd), log_(log) {}

void InMemoryNetworkLayer::SetDirect(const std::string& addr, uint16_t p) {
    address = addr;
    port = p;
    kind_ = TransportKind::Direct;
}

void InMemoryNetworkLayer::SetRelay(const RelayServerData& data, bool) {
    relay = data;
    kind_ = TransportKind::Relay;
}

bool InMemoryNetworkLayer::StartHost() {
    if (running_ || !hostEnd_) {
        log_.Error("net", "Запуск хоста невозможен: слой уже запущен или это не устройство хоста");
        return false;
    }
    running_ = true;
    asHost_ = true;
    // running_ must be set by now, since Started joins the ends only if both flags are true.
    link_.Started(*this);
    return true;
}

bool InMemoryNetworkLayer::StartClient() {
    if (running_ || hostEnd_) {
        log_.Error("net", "Запуск клиента невозможен: слой уже запущен или это устройство хоста");
        return false;
    }
    running_ = true;
    asHost_ = false;
    link_.Started(*this);
    return true;
}

void InMemoryNetworkLayer::Shutdown() {
    if (!running_) return;
    // What was queued has been handed to the link already and still arrives.
    link_.Stopped(*this);
    // Cleared after Stopped, which reads both flags to decide whether the other end must be told.
    running_ = false;
    connected_ = false;
}

void InMemoryNetworkLayer::Send(std::vector<uint8_t> message) {
    if (!running_) return;
    link_.Enqueue(!hostEnd_, InMemoryLink::Kind::Message, std::move(message));
}

void InMemoryNetworkLayer::HostLog(const std::string& line) {
    log_.Write("game", line);
    if (running_ && !asHost_ && connected_) link_.Enqueue(true, InMemoryLink::Kind::Log, {}, line);
}

InMemoryLink::InMemoryLink(std::function<double()> nowMs, Log& hostLog, Log& clientLog,
                           double latencyMs)
    : nowMs_(std::move(nowMs)), hostLog_(hostLog), latencyMs_(latencyMs) {
    host_ = std::make_unique<InMemoryNetworkLayer>(*this, true, hostLog);
    client_ = std::make_unique<InMemoryNetworkLayer>(*this, false, clientLog);
}

void InMemoryLink::Enqueue(bool toHost, Kind kind, std::vector<uint8_t> bytes, std::string line) {
    // With one fixed latency and a clock that never runs back, appending keeps the queue in due
    // order, so Pump need only look at the front. With latency 50, an item queued at 100 is due at
    // 150.
    queue_.push_back({nowMs_() + latencyMs_, toHost, kind, std::move(bytes), std::move(line)});
}

void InMemoryLink::Started(InMemoryNetworkLayer& end) {
    // The connection stands once both ends run: each end hears of the client's arrival.
    if (host_->running_ && client_->running_) {
        Enqueue(true, Kind::Connect);
        Enqueue(false, Kind::Connect);
    }
    (void)end;
}

void InMemoryLink::Stopped(InMemoryNetworkLayer& end) {
    const bool wasJoined = host_->running_ && client_->running_;
    if (wasJoined) Enqueue(!end.hostEnd_, Kind::Disconnect);
}

size_t InMemoryLink::Pump() {
    size_t delivered = 0;
    while (!queue_.empty() && queue_.front().dueMs <= nowMs_()) {
        // Off the queue before its handler runs, because the handler may send or pump again. With
        // no latency, a reply sent there is delivered in this same Pump.
        InFlight item = std::move(queue_.front());
        queue_.pop_front();
        Deliver(item);
        ++delivered;
    }
    return delivered;
}

void InMemoryLink::Deliver(InFlight& item) {
    InMemoryNetworkLayer& to = item.toHost ? *host_ : *client_;
    // An item for an end that has stopped is dropped, though Pump still counts it.
    if (!to.running_) return;
    const uint64_t from = item.toHost ? CLIENT_CLIENT_ID : HOST_CLIENT_ID;
    switch (item.kind) {
        case Kind::Connect:
            to.connected_ = true;
            if (to.OnClientConnected) to.OnClientConnected(CLIENT_CLIENT_ID);
            break;
        case Kind::Disconnect:
            // running_ stays true here, so when the other end starts again Started queues a new
            // Connect for both.
            to.connected_ = false;
            if (to.OnClientDisconnected) to.OnClientDisconnected(from);  // the device gone
            break;
        case Kind::Message:
            ++messages_;
            bytes_ += item.bytes.size();
            if (to.OnMessage) to.OnMessage(from, item.bytes);
            break;
        case Kind::Log:
            hostLog_.Write("client", item.line);
            break;
    }
}

}  // namespace talver
