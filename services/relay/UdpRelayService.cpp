// The relay's UDP service: one Boost.Asio UDP socket in front of a RelayNode (DTLS with cookie
// exchange, sessions by source address, the relay protocol inside), binds checked against the
// allocation store, counts handed to the metrics once a second, and at shutdown every device
// told the relay is going. The only file of the relay that includes Boost.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <utility>  // Boost 1.74 Asio with GCC 12 and C++20 needs it before its headers

#include "net/crypto/SystemRandom.h"
#include "net/relay/RelayNode.h"
#include "services/relay/RelayService.h"
#include "services/relay/RelayTelemetry.h"
#include "services/relay/StoreGrants.h"

namespace talver::services {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

constexpr auto kTelemetryEvery = std::chrono::seconds(1);  // counts go to the metrics
constexpr size_t kReadsPerWake = 64;                       // datagrams read per wake-up at most

net::PeerAddress ToPeer(const udp::endpoint& endpoint) {
    net::PeerAddress peer;
    peer.port = endpoint.port();
    const auto address = endpoint.address();
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), peer.ip.begin());
        peer.ip_size = 4;
    } else {
        const auto bytes = address.to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), peer.ip.begin());
        peer.ip_size = 16;
    }
    return peer;
}

udp::endpoint ToEndpoint(const net::PeerAddress& peer) {
    if (peer.ip_size == 4) {
        asio::ip::address_v4::bytes_type bytes;
        std::copy(peer.ip.begin(), peer.ip.begin() + 4, bytes.begin());
        return {asio::ip::address_v4(bytes), peer.port};
    }
    asio::ip::address_v6::bytes_type bytes;
    std::copy(peer.ip.begin(), peer.ip.end(), bytes.begin());
    return {asio::ip::address_v6(bytes), peer.port};
}

class UdpRelayService : public RelayService {
  public:
    std::uint16_t Start(const RelayContext& context) override {
        context_ = context;
        socket_.emplace(*context.io);
        const udp::endpoint endpoint(asio::ip::make_address(context.listen_address),
                                     context.listen_port);
        socket_->open(endpoint.protocol());
        socket_->bind(endpoint);
        socket_->non_blocking(true);
        boost::system::error_code ignored;
        socket_->set_option(udp::socket::receive_buffer_size(4 << 20), ignored);
        socket_->set_option(udp::socket::send_buffer_size(4 << 20), ignored);
        const std::uint16_t port = socket_->local_endpoint().port();
        if (context.certificate_file.empty()) {
            // Plain HTTP on loopback without certificates: no device could check the relay,
            // so the port is held but nothing is served.
            if (context.log) {
                *context.log << "{\"event\":\"relay_disabled\",\"reason\":\"no certificate\"}"
                             << std::endl;
            }
            return port;
        }
        dtls_.emplace(
            net::DtlsContext::Server({context.certificate_file, context.private_key_file, true}));
        const std::string node_id = context.node_id.empty()
                                        ? context.public_host + ":" + std::to_string(port)
                                        : context.node_id;
        grants_.emplace(*context.store, node_id, context.store_health);
        node_.emplace(*dtls_, *grants_, net::SystemRandom());
        telemetry_.emplace(*context.metrics, context.log);
        timer_.emplace(*context.io);
        next_tick_ = Clock::now() + kTelemetryEvery;
        next_touch_ = Clock::now() + context.renew_every;
        Read();
        Arm();
        return port;
    }

    void Stop() override {
        if (stopping_ || !socket_) return;
        if (!node_) {
            boost::system::error_code ignored;
            socket_->close(ignored);
            stopping_ = true;
            return;
        }
        stopping_ = true;
        node_->Shutdown(Clock::now());
        Flush();
        telemetry_->Update(*node_, Clock::now());
        boost::system::error_code ignored;
        timer_->cancel();
        socket_->close(ignored);
    }

  private:
    void Read() {
        socket_->async_wait(udp::socket::wait_read, [this](boost::system::error_code error) {
            if (stopping_ || error == asio::error::operation_aborted) return;
            for (size_t i = 0; i < kReadsPerWake; ++i) {
                boost::system::error_code read_error;
                const size_t n =
                    socket_->receive_from(asio::buffer(buffer_), sender_, 0, read_error);
                if (read_error == asio::error::would_block) break;
                if (read_error) continue;  // an ICMP error from an earlier send: ignore it
                node_->Receive(ToPeer(sender_), {buffer_.data(), n}, Clock::now());
                Flush();
            }
            Arm();
            Read();
        });
    }

    void Flush() {
        while (auto out = node_->PollDatagram()) {
            boost::system::error_code ignored;  // a datagram that cannot go is lost
            socket_->send_to(asio::buffer(out->datagram), ToEndpoint(out->to), 0, ignored);
        }
    }

    // Sets the timer for the node's next deadline or the next telemetry tick, whichever is
    // first, unless it is already set to go off sooner.
    void Arm() {
        if (stopping_) return;
        Clock::time_point when = std::min(next_tick_, next_touch_);
        if (auto deadline = node_->NextDeadline()) when = std::min(when, *deadline);
        if (armed_ && *armed_ <= when) return;
        armed_ = when;
        timer_->expires_at(when);
        timer_->async_wait([this](boost::system::error_code error) {
            if (error == asio::error::operation_aborted || stopping_) return;
            armed_.reset();
            OnTimer();
        });
    }

    void OnTimer() {
        const auto now = Clock::now();
        node_->OnTimer(now);
        Flush();
        if (now >= next_tick_) {
            telemetry_->Update(*node_, now);
            next_tick_ = now + kTelemetryEvery;
        }
        if (now >= next_touch_) {
            for (const auto& id : node_->Relay().PairIds()) grants_->Used(id);
            next_touch_ = now + context_.renew_every;
        }
        Arm();
    }

    RelayContext context_;
    std::optional<net::DtlsContext> dtls_;
    std::optional<udp::socket> socket_;
    std::optional<asio::steady_timer> timer_;
    std::optional<StoreGrants> grants_;
    std::optional<net::RelayNode> node_;
    std::optional<RelayTelemetry> telemetry_;
    std::optional<Clock::time_point> armed_;  // when the timer is set to go off
    Clock::time_point next_tick_{};           // next telemetry update
    Clock::time_point next_touch_{};          // next keep-alive of the allocations in use
    std::array<uint8_t, 2048> buffer_{};      // one datagram
    udp::endpoint sender_;                    // its source
    bool stopping_ = false;                   // Stop was called
};

}  // namespace

std::unique_ptr<RelayService> MakeRelayService() {
    return std::make_unique<UdpRelayService>();
}

}  // namespace talver::services
