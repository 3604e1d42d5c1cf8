// How many allocations one relay holds with traffic on each, and what each costs it:
//   RelayConcurrentAllocations/N  N allocations, each with a host and a client device bound over
//                                 DTLS and one 64-byte payload relayed each way; the relay
//                                 runs in a child process, so that its resident memory is its
//                                 own. Counters: allocations (all bound and talking), bytes_per
//                                 _allocation (the relay's resident memory after the traffic,
//                                 less before any device came, over N; goal under 64 KiB),
//                                 seconds to bind them all.
// The devices sit on loopback addresses 127.x.y.1, 32 to an address, under the relay's
// per-address limit, in child processes of at most 4000 allocations each (two sockets an
// allocation: the file limit of one process would bound N), bound one process after another
// and held until the relay's memory is read.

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

// What a process of devices reports once its allocations are bound and have talked.
struct DevicesReport {
    int talking = 0;          // allocations whose payload went both ways
    double bind_seconds = 0;  // time to bind them all
    bool bound = false;       // every batch bound
};

// Binds allocations [first, last) to the relay at `port`, a host and a client device each,
// 100 allocations handshaking at once, then relays a payload each way on every one.
DevicesReport BindAndTalk(int first, int last, uint16_t port, const std::string& dir) {
    DevicesReport report;
    const auto trust = net::DtlsContext::Client({dir + "/ca.pem", ""});
    std::vector<std::unique_ptr<test::SocketDevice>> devices;
    devices.reserve(2 * static_cast<size_t>(last - first));
    const auto start = Clock::now();
    constexpr int kBatch = 100;  // allocations handshaking at once
    for (int from = first; from < last; from += kBatch) {
        std::vector<test::SocketDevice*> batch;
        for (int i = from; i < std::min(last, from + kBatch); ++i) {
            const auto who = test::SeededAllocation(static_cast<uint32_t>(i));
            int side = 0;
            for (const auto* credentials : {&who.host, &who.client}) {
                // A loopback address per 32 devices, under the relay's per-address limit.
                const int k = 2 * i + side++;
                const uint32_t local =
                    (127u << 24) | ((1u + k / 8160) << 16) | (((k / 32) % 255 + 1) << 8) | 1u;
                devices.push_back(
                    std::make_unique<test::SocketDevice>(trust, port, *credentials, local));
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
        if (!bound) return report;
    }
    report.bound = true;
    report.bind_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Traffic on each: a payload from every host to its client and back.
    std::vector<test::SocketDevice*> all;
    for (auto& d : devices) all.push_back(d.get());
    const std::vector<uint8_t> ping(64, 1);
    for (size_t i = 0; i < all.size(); i += 2) all[i]->device.Send(ping, Clock::now());
    std::vector<bool> answered(all.size(), false);
    test::RunUntil(
        all,
        [&] {
            for (size_t i = 0; i < all.size(); ++i) {
                if (answered[i]) continue;
                if (auto got = all[i]->device.ReadPayload()) {
                    answered[i] = true;
                    if (i % 2 == 1) all[i]->device.Send(*got, Clock::now());
                    if (i % 2 == 0) ++report.talking;
                }
            }
            return report.talking == static_cast<int>(all.size() / 2);
        },
        std::chrono::seconds(20));
    return report;
}

// The devices of allocations [first, last) in a child process (a process's file limit bounds
// the sockets it holds, two per allocation); they stay bound until Release.
struct ChildDevices {
    ChildDevices(int first, int last, uint16_t port, const std::string& dir) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe");
        pid = ::fork();
        if (pid == 0) {
            // Only its own pipe ends: the others' inherited ends would keep them from seeing
            // the parent close theirs.
            for (int fd = 3; fd < 1024; ++fd) {  // the parent holds few files, all below
                if (fd != up[1] && fd != down[0]) ::close(fd);
            }
            const DevicesReport report = BindAndTalk(first, last, port, dir);
            (void)!::write(up[1], &report, sizeof report);
            char byte;
            (void)!::read(down[0], &byte, 1);  // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(up[1]), ::close(down[0]);
        to_child = down[1];
        if (::read(up[0], &report, sizeof report) != sizeof report) report = {};
        ::close(up[0]);
    }
    ~ChildDevices() {
        ::close(to_child);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    pid_t pid = -1;
    int to_child = -1;
    DevicesReport report;
};

void RelayConcurrentAllocations(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    // Allocations per process of devices: two sockets each, within the file limit.
    const int per_process = static_cast<int>(
        std::min<rlim_t>(4000, files.rlim_cur > 400 ? (files.rlim_cur - 200) / 2 : 0));
    if (per_process < 100) {
        return state.SkipWithError("the file limit is below 600");
    }
    const std::string dir = "/tmp/talver-relay-capacity-" + std::to_string(::getpid());
    for (auto _ : state) {
        ChildRelay child(n, dir);
        const double before = ResidentBytes(child.pid);
        std::vector<std::unique_ptr<ChildDevices>> processes;
        DevicesReport all;
        all.bound = true;
        for (int first = 0; first < n && all.bound; first += per_process) {
            processes.push_back(std::make_unique<ChildDevices>(
                first, std::min(n, first + per_process), child.port, dir));
            const DevicesReport& got = processes.back()->report;
            all.bound = got.bound;
            all.talking += got.talking;
            all.bind_seconds += got.bind_seconds;
        }
        if (!all.bound) return state.SkipWithError("a batch of devices did not bind");
        const double after = ResidentBytes(child.pid);
        state.counters["allocations"] = static_cast<double>(all.talking);
        state.counters["bytes_per_allocation"] = (after - before) / n;
        state.counters["bind_seconds"] = all.bind_seconds;
        state.counters["device_processes"] = static_cast<double>(processes.size());
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(RelayConcurrentAllocations)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace talver::services::bench
