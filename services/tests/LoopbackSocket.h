#pragma once
// Test and benchmark helper: a non-blocking UDP socket on 127.0.0.1 that sends to one port and
// waits for datagrams with poll(2).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace talver::services::test {

class LoopbackSocket {
  public:
    // Opens a socket on an ephemeral port of 127.0.0.1 (or of another loopback address
    // `local`, host order) that sends to `to_port` of 127.0.0.1.
    explicit LoopbackSocket(uint16_t to_port, uint32_t local = INADDR_LOOPBACK) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        if (fd_ < 0) throw std::runtime_error("socket: " + std::to_string(errno));
        sockaddr_in mine = Loopback(0);
        mine.sin_addr.s_addr = htonl(local);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&mine), sizeof mine) != 0) {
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

    void Send(std::span<const uint8_t> datagram) {
        (void)::sendto(fd_, datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

    // Returns the next datagram, waiting up to `wait_ms` for one.
    std::optional<std::vector<uint8_t>> Receive(int wait_ms) {
        pollfd p{fd_, POLLIN, 0};
        if (wait_ms > 0 && ::poll(&p, 1, wait_ms) <= 0) return std::nullopt;
        uint8_t buffer[2048];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0) return std::nullopt;
        return std::vector<uint8_t>(buffer, buffer + n);
    }

    uint16_t Port() const { return port_; }
    int Fd() const { return fd_; }

  private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in to_{};
};

}  // namespace talver::services::test
