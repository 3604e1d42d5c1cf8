/*
 * Joins the channel layer to its transports and to the Qt event loop. A datagram goes from a
 * transport into Receive, and OnReceived then polls the layer. The layer calls OnWake to have Arm
 * set the timer for its next deadline, and the timer polls it again. The direct and relay
 * transports feed the same layer.
 */
#include "client/net/DirectNetwork.h"

#include <QRandomGenerator>
#include <algorithm>

namespace talver {

DirectNetwork::DirectNetwork(Log& log, FaultConfig faults, net::ChannelConfig config)
    : transport_(faults), faults_(faults) {
    layer_ = std::make_unique<ChannelNetworkLayer>(
        transport_, [] { return Now(); }, &DirectNetwork::SystemRandom, log, std::move(config));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { layer_->Poll(Now()); });
    // The timer is single-shot and Poll is not followed by Arm here, so later deadlines depend on
    // the layer calling OnWake.
    layer_->OnWake = [this] { Arm(); };
    transport_.OnDatagram = [this](std::span<const uint8_t> datagram) {
        return layer_->Receive(datagram, Now());
    };
    transport_.OnReceived = [this] { layer_->Poll(Now()); };
}

void DirectNetwork::EnableRelay(Log& log, const std::string& caFile) {
    // A second call changes nothing, even with another CA file.
    if (relay_) return;
    relay_ = std::make_unique<RelayDatagramTransport>(log, caFile, faults_);
    relay_->OnDatagram = [this](std::span<const uint8_t> datagram) {
        return layer_->Receive(datagram, Now());
    };
    relay_->OnReceived = [this] { layer_->Poll(Now()); };
    relay_->OnAllocationLost = [this] { layer_->RelayLost(); };
    layer_->SetRelayTransport(*relay_);
}

DirectNetwork::~DirectNetwork() {
    // The timer and callbacks reach into layer_, so they are silenced before it goes.
    timer_.stop();
    if (relay_) {
        relay_->OnDatagram = nullptr;
        relay_->OnReceived = nullptr;
        relay_->OnAllocationLost = nullptr;
    }
    transport_.OnDatagram = nullptr;
    transport_.OnReceived = nullptr;
    layer_.reset();
}

void DirectNetwork::SystemRandom(std::span<uint8_t> out) {
    QRandomGenerator* system = QRandomGenerator::system();
    for (uint8_t& b : out) b = static_cast<uint8_t>(system->bounded(256));
}

void DirectNetwork::Arm() {
    const auto due = layer_->NextDeadline();
    if (!due) {
        timer_.stop();
        return;
    }
    // Rounded up so that the timer does not fire short of the deadline: 1.2 ms waits 2. An overdue
    // deadline is clamped to 0 and polls on the next pass of the event loop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Now()).count();
    timer_.start(static_cast<int>(std::clamp<int64_t>(wait, 0, 24 * 3600 * 1000)));
}

}  // namespace talver
