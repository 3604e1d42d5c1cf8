// Loopback figures of the reliable channel on real UDP sockets, next to raw UDP:
//   RawUdpPingPong          the physical limit: one 32-byte datagram there and back
//   ChannelPingPong         a 32-byte message there and a reply back over two channels;
//                           counter ratio_to_raw = channel median / raw median (goal <= 1.5)
//   (both run raw and channel round trips interleaved in one loop, so the ratio compares
//   samples taken side by side)
//   ChannelTransfer5MB/L    one 5 MB message, L % of datagrams dropped in each direction
// Everything runs in one thread that polls both sockets, so no scheduler wake-up enters the
// figures; round-trip medians are reported as counters (microseconds).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "net/channel/ReliableChannel.h"
#include "net/testsupport/LoopbackSocket.h"
#include "net/testsupport/RoundTripSamples.h"
#include "net/util/FaultModel.h"

namespace talver::net::bench {
namespace {

using Clock = std::chrono::steady_clock;
using test::MedianUs;
using test::Us;

RandomBytes BenchRandom(uint64_t seed) {
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng](std::span<uint8_t> out) {
        for (auto& b : out) b = static_cast<uint8_t>((*rng)());
    };
}

// One channel on one socket, pumped by the poll loop; `loss` of its datagrams are dropped.
struct End {
    End(Role role, uint64_t seed, double loss)
        : channel(role, Config(), BenchRandom(seed)), faults(Loss(loss), seed) {}

    static FaultSettings Loss(double loss) {
        FaultSettings settings;
        settings.loss = loss;
        return settings;
    }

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
            // No delays are configured: every planned copy goes out at once. Without loss there is
            // nothing to plan (the raw round trip beside it plans nothing either).
            const size_t copies = faults.Settings().Active() ? faults.Plan(*d).size() : 1;
            for (size_t k = 0; k < copies; ++k) socket.Send(*d);
        }
    }

    ReliableChannel channel;      // the protocol
    test::LoopbackSocket socket;  // its socket
    FaultModel faults;            // the shared seeded fault model: here, loss only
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

// Raw UDP and the channel measured in one loop, one round trip of each per iteration (the one
// first that went second before), so that both see the same machine state: a frequency step or
// a busy neighbour moves both medians, not their ratio.
class Interleaved {
  public:
    Interleaved() : ping_(32, 1) {
        raw_a_.ConnectTo(raw_b_);
        raw_b_.ConnectTo(raw_a_);
    }

    // Runs one raw and one channel round trip, in alternating order.
    void Round() {
        if (rounds_++ % 2 == 0) {
            raw_.push_back(RawRoundTrip());
            channel_.push_back(ChannelRoundTrip());
        } else {
            channel_.push_back(ChannelRoundTrip());
            raw_.push_back(RawRoundTrip());
        }
    }

    // The last round's sample of each, seconds.
    double LastRaw() const { return raw_.back() / 1e6; }
    double LastChannel() const { return channel_.back() / 1e6; }

    // Forgets the samples so far (after a warm-up).
    void Clear() {
        raw_.clear();
        channel_.clear();
    }

    // Reports the medians: median_us is the channel's when `channel`, else raw UDP's; the
    // channel entry adds ratio_to_raw, the ratio of the two medians of the same loop.
    void Report(benchmark::State& state, bool channel) {
        const double raw = MedianUs(raw_), channel_median = MedianUs(channel_);
        state.counters["median_us"] = channel ? channel_median : raw;
        if (channel) {
            if (raw > 0) state.counters["ratio_to_raw"] = channel_median / raw;
            state.counters["raw_median_us"] = raw;
            state.counters["retransmits"] =
                static_cast<double>(pair_.client.channel.Stats().retransmits);
        } else {
            state.counters["channel_median_us"] = channel_median;
        }
    }

  private:
    double RawRoundTrip() {
        const auto start = Clock::now();
        raw_a_.Send(ping_);
        while (raw_b_.ReceiveView().empty()) {
        }
        raw_b_.Send(ping_);
        while (raw_a_.ReceiveView().empty()) {
        }
        return Us(Clock::now() - start);
    }

    double ChannelRoundTrip() {
        const auto start = Clock::now();
        pair_.client.channel.Send(ping_, start);
        pair_.client.Flush(start);
        auto got = pair_.host.AwaitMessage();
        // The answer is sent as a device sends one: the clock read once, the channel given
        // that time for the message and for what it then puts on the wire.
        const auto answered = Clock::now();
        pair_.host.channel.Send(std::move(got), answered);
        pair_.host.Flush(answered);
        pair_.client.AwaitMessage();
        return Us(Clock::now() - start);
    }

    test::LoopbackSocket raw_a_, raw_b_;  // the raw pair
    Pair pair_;                           // the channel pair
    std::vector<uint8_t> ping_;           // 32 bytes
    std::vector<double> raw_, channel_;   // samples, microseconds
    uint64_t rounds_ = 0;                 // rounds run
};

// Both entries run the same interleaved loop; each reports its own side's time per iteration
// (manual time) and median, and ChannelPingPong the ratio of the two medians of its run.
void RunInterleaved(benchmark::State& state, bool channel) {
    Interleaved measured;
    for (int k = 0; k < 200; ++k) measured.Round();  // warm up sockets, caches, the RTT estimate
    measured.Clear();
    for (auto _ : state) {
        measured.Round();
        state.SetIterationTime(channel ? measured.LastChannel() : measured.LastRaw());
    }
    measured.Report(state, channel);
}

void RawUdpPingPong(benchmark::State& state) {
    RunInterleaved(state, false);
}

void ChannelPingPong(benchmark::State& state) {
    RunInterleaved(state, true);
}

void ChannelTransfer5MB(benchmark::State& state) {
    const double loss = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<uint8_t> message(5 << 20, 0x42);
    uint64_t retransmits = 0, datagrams = 0, timeouts = 0, tail_probes = 0;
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
        tail_probes += pair.client.channel.Stats().tail_probes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
    state.counters["retransmits"] =
        benchmark::Counter(static_cast<double>(retransmits), benchmark::Counter::kAvgIterations);
    state.counters["timeouts"] =
        benchmark::Counter(static_cast<double>(timeouts), benchmark::Counter::kAvgIterations);
    state.counters["tail_probes"] =
        benchmark::Counter(static_cast<double>(tail_probes), benchmark::Counter::kAvgIterations);
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(datagrams), benchmark::Counter::kAvgIterations);
}

BENCHMARK(RawUdpPingPong)->UseManualTime()->MinTime(1.0);
BENCHMARK(ChannelPingPong)->UseManualTime()->MinTime(1.0);
BENCHMARK(ChannelTransfer5MB)
    ->Arg(0)
    ->Arg(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace talver::net::bench
