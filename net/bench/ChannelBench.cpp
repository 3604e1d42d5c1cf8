// Loopback figures of the reliable channel on real UDP sockets, next to raw UDP:
//   RawUdpPingPong          the physical limit: one 32-byte datagram there and back
//   ChannelPingPong         a 32-byte message there and a reply back over two channels;
//                           counter ratio_to_raw = channel median / raw median (goal <= 1.5)
//   ChannelTransfer5MB/L    one 5 MB message, L % of datagrams dropped in each direction
// Everything runs in one thread that polls both sockets, so no scheduler wake-up enters the
// figures; round-trip medians are reported as counters (microseconds).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "net/bench/UdpSocket.h"
#include "net/channel/ReliableChannel.h"

namespace talver::net::bench {
namespace {

using Clock = std::chrono::steady_clock;

double g_raw_median_us = 0;  // set by RawUdpPingPong, read by ChannelPingPong

double MedianUs(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

double Us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

RandomBytes BenchRandom(uint64_t seed) {
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng](std::span<uint8_t> out) {
        for (auto& b : out) b = static_cast<uint8_t>((*rng)());
    };
}

// One channel on one socket, pumped by the poll loop; `loss` of its datagrams are dropped.
struct End {
    End(Role role, uint64_t seed, double loss)
        : channel(role, Config(), BenchRandom(seed)), rng(seed), loss(loss) {}

    static ChannelConfig Config() {
        ChannelConfig config;
        config.version_text = "bench";
        return config;
    }

    // Takes what arrived, runs due timers, sends what is ready (at most a burst).
    void Pump() {
        const TimePoint now = Clock::now();
        for (auto d = socket.ReceiveView(); !d.empty(); d = socket.ReceiveView()) {
            channel.Receive(d, now);
        }
        Flush(now);
    }

    // Waits for the next message, taking every datagram that arrives until then; returns it.
    std::vector<uint8_t> AwaitMessage() {
        for (;;) {
            auto d = socket.ReceiveView();
            const TimePoint now = Clock::now();
            if (!d.empty()) channel.Receive(d, now);
            while (auto e = channel.PollEvent()) {
                if (e->kind == ChannelEventKind::Message) return std::move(e->message);
            }
            if (d.empty()) Flush(now);
        }
    }

    // Runs due timers and sends what is ready (at most a burst).
    void Flush(TimePoint now) {
        if (auto deadline = channel.NextDeadline(); deadline && *deadline <= now) {
            channel.OnTimer(now);
        }
        for (int burst = 0; burst < 64; ++burst) {
            auto d = channel.PollDatagram(now);
            if (!d) break;
            if (loss > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < loss) continue;
            socket.Send(*d);
        }
    }

    ReliableChannel channel;  // the protocol
    UdpSocket socket;         // its socket
    std::mt19937_64 rng;      // loss pattern
    double loss;              // share of datagrams dropped
};

// A connected host and client on two sockets.
struct Pair {
    explicit Pair(double loss = 0) : host(Role::Host, 1, loss), client(Role::Client, 2, loss) {
        host.socket.ConnectTo(client.socket);
        client.socket.ConnectTo(host.socket);
        client.channel.Connect(Clock::now());
        int connected = 0;
        while (connected < 2) {
            Pump();
            connected +=
                Take(host, ChannelEventKind::Connected) + Take(client, ChannelEventKind::Connected);
        }
    }

    void Pump() {
        client.Pump();
        host.Pump();
    }

    // Returns 1 and drops the event queue when an event of `kind` was in it.
    static int Take(End& end, ChannelEventKind kind, std::vector<uint8_t>* message = nullptr) {
        int found = 0;
        while (auto e = end.channel.PollEvent()) {
            if (e->kind == kind) {
                found = 1;
                if (message) *message = std::move(e->message);
            }
        }
        return found;
    }

    End host;    // echoes
    End client;  // asks
};

void RawUdpPingPong(benchmark::State& state) {
    UdpSocket a, b;
    a.ConnectTo(b);
    b.ConnectTo(a);
    const std::vector<uint8_t> ping(32, 1);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        a.Send(ping);
        ssize_t n;
        while ((n = b.ReceiveRaw()) < 0) {
        }
        b.Send(ping);
        while ((n = a.ReceiveRaw()) < 0) {
        }
        samples.push_back(Us(Clock::now() - start));
    }
    g_raw_median_us = MedianUs(samples);
    state.counters["median_us"] = g_raw_median_us;
}

void ChannelPingPong(benchmark::State& state) {
    Pair pair;
    const std::vector<uint8_t> ping(32, 1);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        pair.client.channel.Send(ping, start);
        pair.client.Flush(start);
        auto got = pair.host.AwaitMessage();
        pair.host.channel.Send(std::move(got), Clock::now());
        pair.host.Flush(Clock::now());
        pair.client.AwaitMessage();
        samples.push_back(Us(Clock::now() - start));
    }
    const double median = MedianUs(samples);
    state.counters["median_us"] = median;
    if (g_raw_median_us > 0) state.counters["ratio_to_raw"] = median / g_raw_median_us;
    state.counters["retransmits"] = static_cast<double>(pair.client.channel.Stats().retransmits);
}

void ChannelTransfer5MB(benchmark::State& state) {
    const double loss = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<uint8_t> message(5 << 20, 0x42);
    uint64_t retransmits = 0, datagrams = 0, timeouts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Pair pair(loss);
        state.ResumeTiming();
        pair.client.channel.Send(message, Clock::now());
        std::vector<uint8_t> got;
        while (!Pair::Take(pair.host, ChannelEventKind::Message, &got)) pair.Pump();
        if (got.size() != message.size()) state.SkipWithError("message damaged");
        retransmits += pair.client.channel.Stats().retransmits;
        datagrams += pair.client.channel.Stats().datagrams_out;
        timeouts += pair.client.channel.Stats().timeouts;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
    state.counters["retransmits"] =
        benchmark::Counter(static_cast<double>(retransmits), benchmark::Counter::kAvgIterations);
    state.counters["timeouts"] =
        benchmark::Counter(static_cast<double>(timeouts), benchmark::Counter::kAvgIterations);
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(datagrams), benchmark::Counter::kAvgIterations);
}

BENCHMARK(RawUdpPingPong)->UseRealTime()->MinTime(1.0);
BENCHMARK(ChannelPingPong)->UseRealTime()->MinTime(1.0);
BENCHMARK(ChannelTransfer5MB)
    ->Arg(0)
    ->Arg(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace talver::net::bench
