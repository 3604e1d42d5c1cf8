// How many allocations one relay holds with traffic on each, and what each costs it:
//   RelayConcurrentAllocations/N  N allocations, each with a host and a client device bound over
//                                 DTLS and one 64-byte payload relayed each way; the relay
//                                 runs in a child process, so that its resident memory is its
//                                 own. Counters: allocations (all bound and talking), bytes_per
//                                 _allocation (the relay's resident memory after the traffic,
//                                 less before any device came, over N; goal under 64 KiB),
//                                 seconds to bind them all.
// The devices sit on loopback addresses 127.0.x.y, 32 to an address, under the relay's
// per-address limit; two sockets per allocation bound N by the process's file limit.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "services/testsupport/InProcessRelay.h"
#include "services/testsupport/SocketDevice.h"

namespace talver::services::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the resident memory of process `pid`, bytes.
double ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// The relay in a child process with `n` seeded allocations; reports its port on a pipe and
// serves until the pipe to it closes.
struct ChildRelay {
    ChildRelay(int n, const std::string& dir) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe");
        pid = ::fork();
        if (pid == 0) {
            ::close(up[0]), ::close(down[1]);
            {
                test::InProcessRelay relay(dir);
                for (int i = 0; i < n; ++i) relay.Allocate(static_cast<uint32_t>(i));
                const uint16_t port = relay.Port();
                (void)!::write(up[1], &port, sizeof port);
                char byte;
                (void)!::read(down[0], &byte, 1);  // returns when the parent closes its end
                relay.Stop();
            }
            ::_exit(0);
        }
        ::close(up[1]), ::close(down[0]);
        to_child = down[1];
        if (::read(up[0], &port, sizeof port) != sizeof port) throw std::runtime_error("child");
        ::close(up[0]);
    }
    ~ChildRelay() {
        ::close(to_child);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    pid_t pid = -1;
    uint16_t port = 0;
    int to_child = -1;
};

void RelayConcurrentAllocations(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_max < static_cast<rlim_t>(2 * n + 100)) {
        return state.SkipWithError("the file limit is below two sockets per allocation");
    }
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    const std::string dir = "/tmp/talver-relay-capacity-" + std::to_string(::getpid());
    for (auto _ : state) {
        ChildRelay child(n, dir);
        const auto trust = net::DtlsContext::Client({dir + "/ca.pem", ""});
        const double before = ResidentBytes(child.pid);
        std::vector<std::unique_ptr<test::SocketDevice>> devices;
        devices.reserve(2 * n);
        const auto start = Clock::now();
        constexpr int kBatch = 100;  // allocations handshaking at once
        for (int first = 0; first < n; first += kBatch) {
            std::vector<test::SocketDevice*> batch;
            for (int i = first; i < std::min(n, first + kBatch); ++i) {
                const auto who = test::SeededAllocation(static_cast<uint32_t>(i));
                for (const auto* side : {&who.host, &who.client}) {
                    const int k = static_cast<int>(devices.size());
                    const uint32_t local =
                        (127u << 24) | ((1u + k / 8160) << 16) | (((k / 32) % 255 + 1) << 8) | 1u;
                    devices.push_back(
                        std::make_unique<test::SocketDevice>(trust, child.port, *side, local));
                    devices.back()->device.Start(Clock::now());
                    batch.push_back(devices.back().get());
                }
            }
            const bool bound = test::RunUntil(
                batch,
                [&] {
                    for (auto* d : batch) {
                        if (!d->device.Relay().Bound()) return false;
                    }
                    return true;
                },
                std::chrono::seconds(20));
            if (!bound) return state.SkipWithError("a batch of devices did not bind");
        }
        const double bind_seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Traffic on each: a payload from every host to its client and back.
        std::vector<test::SocketDevice*> all;
        for (auto& d : devices) all.push_back(d.get());
        const std::vector<uint8_t> ping(64, 1);
        for (size_t i = 0; i < all.size(); i += 2) all[i]->device.Send(ping, Clock::now());
        std::vector<bool> answered(all.size(), false);
        size_t talking = 0;
        test::RunUntil(
            all,
            [&] {
                for (size_t i = 0; i < all.size(); ++i) {
                    if (answered[i]) continue;
                    if (auto got = all[i]->device.ReadPayload()) {
                        answered[i] = true;
                        if (i % 2 == 1) all[i]->device.Send(*got, Clock::now());
                        if (i % 2 == 0) ++talking;
                    }
                }
                return talking == all.size() / 2;
            },
            std::chrono::seconds(20));
        const double after = ResidentBytes(child.pid);
        state.counters["allocations"] = static_cast<double>(talking);
        state.counters["bytes_per_allocation"] = (after - before) / n;
        state.counters["bind_seconds"] = bind_seconds;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(RelayConcurrentAllocations)
    ->Arg(1000)
    ->Arg(9000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace talver::services::bench
