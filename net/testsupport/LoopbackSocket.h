#pragma once
// Test and benchmark helper: a non-blocking UDP socket on a loopback address, sending to one
// port of 127.0.0.1. POSIX sockets are allowed here because test support is not part of the
// library.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace talver::net::test {

class LoopbackSocket {
  public:
    // Opens a socket on an ephemeral port of 127.0.0.1 (or of another loopback address
    // `local`, host order) that sends to `to_port` of 127.0.0.1. Throws std::runtime_error.
    explicit LoopbackSocket(uint16_t to_port = 0, uint32_t local = INADDR_LOOPBACK) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        if (fd_ < 0) throw std::runtime_error("socket: " + std::to_string(errno));
        sockaddr_in mine = Loopback(0);
        mine.sin_addr.s_addr = htonl(local);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&mine), sizeof mine) != 0) {
            ::close(fd_);
            throw std::runtime_error("bind: " + std::to_string(errno));
        }
        socklen_t length = sizeof mine;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&mine), &length);
        port_ = ntohs(mine.sin_port);
        to_ = Loopback(to_port);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // Sends only to, and receives only from, `peer` from now on. Throws std::runtime_error.
    void ConnectTo(const LoopbackSocket& peer) {
        to_ = Loopback(peer.port_);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) != 0) {
            throw std::runtime_error("connect: " + std::to_string(errno));
        }
        connected_ = true;
    }

    // Sends one datagram; a full buffer drops it, as the network would.
    void Send(std::span<const uint8_t> datagram) {
        if (connected_) {
            (void)::send(fd_, datagram.data(), datagram.size(), 0);
        } else {
            (void)::sendto(fd_, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        }
    }

    // Returns the next datagram, waiting up to `wait_ms` for one; std::nullopt when none came.
    std::optional<std::vector<uint8_t>> Receive(int wait_ms = 0) {
        const std::span<const uint8_t> d = ReceiveView(wait_ms);
        if (d.data() == nullptr) return std::nullopt;
        return std::vector<uint8_t>(d.begin(), d.end());
    }

    // Returns a view of the next datagram (valid until the next receive), waiting up to
    // `wait_ms` for one; an empty view with no data when none came.
    std::span<const uint8_t> ReceiveView(int wait_ms = 0) {
        pollfd p{fd_, POLLIN, 0};
        if (wait_ms > 0 && ::poll(&p, 1, wait_ms) <= 0) return {};
        const ssize_t n = ::recv(fd_, buffer_.get(), kMaxDatagram, 0);
        if (n < 0) return {};
        return {buffer_.get(), static_cast<size_t>(n)};
    }

    uint16_t Port() const { return port_; }
    int Fd() const { return fd_; }

  private:
    static constexpr size_t kMaxDatagram = 65536;  // the largest UDP payload, rounded up

    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    int fd_ = -1;             // the socket
    uint16_t port_ = 0;       // its local port
    sockaddr_in to_{};        // where Send goes
    bool connected_ = false;  // whether connect(2) fixed the peer
    // Receive buffer; pages untouched by the datagrams received so far stay unallocated.
    std::unique_ptr<uint8_t[]> buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kMaxDatagram);
};

}  // namespace talver::net::test
