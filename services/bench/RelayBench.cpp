// Loopback figures of the relay of talver-services, next to the floor of one more hop:
//   RawUdpForwarderRoundTrip  a 64-byte datagram from A through a trivial UDP forwarder (its
//                             own thread) to B and back the same way
//   RelayRoundTrip            a 64-byte payload from a host device through DTLS and the relay
//                             service (its own thread, in this process) to the client device
//                             and back; counter ratio_to_raw = relay median / forwarder median
//                             (goal <= 1.3)
//   CoturnRoundTrip           the same loop through Debian's coturn (turnserver) on loopback:
//                             two TURN clients, each with an allocation (long-term
//                             credentials), a permission and a channel towards the other's
//                             relayed address, a 64-byte ChannelData there and back; counter
//                             relay_to_coturn = relay median / coturn median (goal <= 1)
// The two ends run in the benchmark's thread and spin on their sockets, so that only the hop
// in the middle differs between the two. Round trips start every kPace in both, which keeps
// the relay's pair within its datagram rate. Round-trip medians are counters (microseconds).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "net/testsupport/LoopbackSocket.h"
#include "net/testsupport/RoundTripSamples.h"
#include "services/bench/TurnClient.h"
#include "services/testsupport/InProcessRelay.h"
#include "services/testsupport/SocketDevice.h"

namespace talver::services::bench {
namespace {

using Clock = std::chrono::steady_clock;
using net::test::MedianUs;
using net::test::Us;

double g_raw_median_us = 0;    // set by RawUdpForwarderRoundTrip, read by RelayRoundTrip
double g_relay_median_us = 0;  // set by RelayRoundTrip, read by CoturnRoundTrip
constexpr auto kPace = std::chrono::microseconds(500);  // one round trip starts this often
constexpr auto kLost = std::chrono::seconds(1);         // a round trip this late is lost

// Waits until `next`, then moves it on by kPace.
void Pace(Clock::time_point& next) {
    while (Clock::now() < next) {
    }
    next += kPace;
}

// A forwarder that sends what comes from one port to the other and back, on its own thread.
class Forwarder {
  public:
    Forwarder() : socket_(0) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Forwarder() {
        stop_ = true;
        thread_.join();
    }
    uint16_t Port() const { return socket_.Port(); }
    void Connect(uint16_t a, uint16_t b) { a_ = a, b_ = b; }

  private:
    void Run() {
        uint8_t buffer[2048];
        while (!stop_) {
            pollfd p{socket_.Fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(socket_.Fd(), buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) continue;
            sockaddr_in to = from;
            to.sin_port = htons(ntohs(from.sin_port) == a_ ? b_.load() : a_.load());
            ::sendto(socket_.Fd(), buffer, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }

    net::test::LoopbackSocket socket_;
    std::atomic<uint16_t> a_{0}, b_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Spins on `socket` until a datagram arrives; returns it, or nothing after kLost.
std::optional<std::vector<uint8_t>> Await(net::test::LoopbackSocket& socket) {
    const auto give_up = Clock::now() + kLost;
    while (Clock::now() < give_up) {
        if (auto d = socket.Receive(0)) return d;
    }
    return std::nullopt;
}

void RawUdpForwarderRoundTrip(benchmark::State& state) {
    Forwarder forwarder;
    net::test::LoopbackSocket a(forwarder.Port()), b(forwarder.Port());
    forwarder.Connect(a.Port(), b.Port());
    const std::vector<uint8_t> ping(64, 7);
    std::vector<double> samples;
    auto next = Clock::now();
    for (auto _ : state) {
        Pace(next);
        const auto start = Clock::now();
        a.Send(ping);
        auto there = Await(b);
        if (!there) return state.SkipWithError("a datagram was lost");
        b.Send(*there);
        if (!Await(a)) return state.SkipWithError("a datagram was lost");
        samples.push_back(Us(Clock::now() - start));
    }
    g_raw_median_us = MedianUs(samples);
    state.counters["median_us"] = g_raw_median_us;
}
BENCHMARK(RawUdpForwarderRoundTrip)->UseRealTime()->MinTime(2);

// Spins on `d` until the relay hands it a payload; returns it, or nothing after kLost.
std::optional<std::vector<uint8_t>> AwaitPayload(test::SocketDevice& d) {
    const auto give_up = Clock::now() + kLost;
    while (Clock::now() < give_up) {
        if (auto got = d.socket.Receive(0)) {
            d.device.Receive(*got, Clock::now());
            if (auto payload = d.device.ReadPayload()) return payload;
        }
    }
    return std::nullopt;
}

void RelayRoundTrip(benchmark::State& state) {
    test::InProcessRelay relay;
    const auto allocation = relay.Allocate();
    const auto trust = net::DtlsContext::Client({relay.CaFile(), ""});
    test::SocketDevice host(trust, relay.Port(), allocation.host);
    test::SocketDevice client(trust, relay.Port(), allocation.client);
    host.device.Start(Clock::now());
    client.device.Start(Clock::now());
    if (!test::RunUntil({&host, &client}, [&] {
            return host.device.Relay().Bound() && client.device.Relay().Bound();
        })) {
        state.SkipWithError("the devices did not bind");
        return;
    }
    test::RunUntil(
        {&host, &client}, [] { return false; }, std::chrono::milliseconds(20));
    const std::vector<uint8_t> ping(64, 7);
    std::vector<double> samples;
    auto next = Clock::now();
    for (auto _ : state) {
        Pace(next);
        const auto start = Clock::now();
        host.device.Send(ping, start);
        host.Flush();
        auto there = AwaitPayload(client);
        if (!there) return state.SkipWithError("a payload was lost");
        client.device.Send(*there, Clock::now());
        client.Flush();
        if (!AwaitPayload(host)) return state.SkipWithError("a payload was lost");
        samples.push_back(Us(Clock::now() - start));
    }
    const double median = MedianUs(samples);
    g_relay_median_us = median;
    state.counters["median_us"] = median;
    if (g_raw_median_us > 0) state.counters["ratio_to_raw"] = median / g_raw_median_us;
}
BENCHMARK(RelayRoundTrip)->UseRealTime()->MinTime(2);

// turnserver on a free loopback port, for as long as this object lives.
class Coturn {
  public:
    Coturn() {
        port_ = net::test::LoopbackSocket(1).Port();  // free a moment ago
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1), ::dup2(null, 2);
            const std::string listen = "--listening-port=" + std::to_string(port_);
            ::execlp("turnserver", "turnserver", "--listening-ip=127.0.0.1", listen.c_str(),
                     "--relay-ip=127.0.0.1", "--lt-cred-mech", "--user=bench:secret",
                     "--realm=talver.bench", "--no-tls", "--no-dtls", "--no-cli",
                     "--allow-loopback-peers", "--min-port=40000", "--max-port=49999",
                     "--no-stdout-log", "--log-file=/dev/null", "--pidfile=/dev/null",
                     "--relay-threads=1", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Coturn() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    uint16_t Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

void CoturnRoundTrip(benchmark::State& state) {
    Coturn coturn;
    TurnClient a(coturn.Port(), "bench", "secret"), b(coturn.Port(), "bench", "secret");
    constexpr uint16_t kChannel = 0x4000;
    if (!a.Allocate() || !b.Allocate() || !a.CreatePermission(b.relayed()) ||
        !b.CreatePermission(a.relayed()) || !a.ChannelBind(kChannel, b.relayed()) ||
        !b.ChannelBind(kChannel, a.relayed())) {
        return state.SkipWithError("coturn (turnserver) did not set up the loop");
    }
    const std::vector<uint8_t> ping(64, 7);
    std::vector<double> samples;
    auto next = Clock::now();
    for (auto _ : state) {
        Pace(next);
        const auto start = Clock::now();
        a.SendChannelData(kChannel, ping);
        const auto there = b.AwaitChannelData();
        if (there.empty()) return state.SkipWithError("a datagram was lost");
        b.SendChannelData(kChannel, there);
        if (a.AwaitChannelData().empty()) return state.SkipWithError("a datagram was lost");
        samples.push_back(Us(Clock::now() - start));
    }
    const double median = MedianUs(samples);
    state.counters["median_us"] = median;
    if (g_relay_median_us > 0) state.counters["relay_to_coturn"] = g_relay_median_us / median;
}
BENCHMARK(CoturnRoundTrip)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace talver::services::bench
