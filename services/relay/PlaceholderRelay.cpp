// A relay that binds its UDP port and drops every datagram, so that talver-services starts and
// names a relay port until the real relay service takes this file's place.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <optional>
#include <utility>  // Boost 1.74 Asio with GCC 12 and C++20 needs it before its headers

#include "services/relay/RelayService.h"

namespace talver::services {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

class PlaceholderRelay : public RelayService {
  public:
    std::uint16_t Start(const RelayContext& context) override {
        socket_.emplace(*context.io);
        udp::endpoint endpoint(asio::ip::make_address(context.listen_address), context.listen_port);
        socket_->open(endpoint.protocol());
        socket_->bind(endpoint);
        return socket_->local_endpoint().port();
    }
    void Stop() override {
        if (socket_) {
            boost::system::error_code ignored;
            socket_->close(ignored);
        }
    }

  private:
    std::optional<udp::socket> socket_;
};

}  // namespace

std::unique_ptr<RelayService> MakeRelayService() {
    return std::make_unique<PlaceholderRelay>();
}

}  // namespace talver::services
