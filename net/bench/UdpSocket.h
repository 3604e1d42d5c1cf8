#pragma once
// Benchmark helper: a non-blocking UDP socket on 127.0.0.1, connected to one peer. POSIX
// sockets are allowed here because the benchmarks are not part of the library.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace talver::net::bench {

class UdpSocket {
  public:
    // Opens and binds a socket to an ephemeral port of 127.0.0.1. Throws std::runtime_error.
    UdpSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket: " + std::to_string(errno));
        sockaddr_in addr = Loopback(0);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("bind: " + std::to_string(errno));
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~UdpSocket() { ::close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Sends only to, and receives only from, `peer`.
    void ConnectTo(const UdpSocket& peer) {
        sockaddr_in addr = Loopback(peer.port_);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("connect: " + std::to_string(errno));
        }
    }

    // Sends one datagram; a full buffer drops it, as the network would.
    void Send(std::span<const uint8_t> datagram) {
        (void)::send(fd_, datagram.data(), datagram.size(), 0);
    }

    // Returns the next datagram waiting, std::nullopt when none is.
    std::optional<std::vector<uint8_t>> Receive() {
        const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        if (n < 0) return std::nullopt;
        return std::vector<uint8_t>(buffer_, buffer_ + n);
    }

    // Returns a view of the next datagram waiting (valid until the next receive), an empty
    // view when none is.
    std::span<const uint8_t> ReceiveView() {
        const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        return {buffer_, n > 0 ? static_cast<size_t>(n) : 0};
    }

    // Returns the size of the next datagram received into the internal buffer, -1 if none.
    ssize_t ReceiveRaw() { return ::recv(fd_, buffer_, sizeof buffer_, 0); }

  private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return addr;
    }

    int fd_ = -1;            // the socket
    uint16_t port_ = 0;      // its local port
    uint8_t buffer_[65536];  // receive buffer
};

}  // namespace talver::net::bench
