#pragma once
// Test and benchmark helper: a device end of a relay connection (DTLS client plus the relay
// protocol) on its own loopback UDP socket, run on the real clock.

#include <poll.h>

#include <chrono>
#include <functional>
#include <vector>

#include "net/testsupport/LoopbackSocket.h"
#include "net/testsupport/RelayDevice.h"

namespace talver::services::test {

class SocketDevice {
  public:
    // `local` is the loopback address (host order) the device's socket is bound to.
    SocketDevice(const net::DtlsContext& trust, uint16_t relay_port, net::RelayCredentials who,
                 uint32_t local = INADDR_LOOPBACK)
        : device(trust, "localhost", std::move(who)), socket(relay_port, local) {}

    // Sends what the device has ready.
    void Flush() {
        while (auto d = device.PollDatagram()) socket.Send(*d);
    }
    // Hands over what has arrived and runs the device's timers.
    void Take(net::TimePoint now) {
        while (auto d = socket.Receive(0)) device.Receive(*d, now);
        device.OnTimer(now);
    }

    net::test::RelayDevice device;
    net::test::LoopbackSocket socket;
};

// Runs `devices` until `done` or `timeout`; returns whether `done` came true.
inline bool RunUntil(const std::vector<SocketDevice*>& devices, const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (SocketDevice* d : devices) d->Flush();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::vector<pollfd> fds;
        for (SocketDevice* d : devices) fds.push_back({d->socket.Fd(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 5);
        const auto now = std::chrono::steady_clock::now();
        for (SocketDevice* d : devices) d->Take(now);
    }
}

}  // namespace talver::services::test
