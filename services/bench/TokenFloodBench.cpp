// What a flood of sign-ins costs the lobby query, in process through the API on the memory
// store:
//   LobbyQueryAfterSignIns/N  N sign-ins spread over 1000 addresses (none refused by a rate
//                             limit), then the game's list query answered in turn on that
//                             store and on one that saw no sign-in. Counters: rate_per_s and
//                             empty_rate_per_s (queries a second on each), ratio_to_empty
//                             (goal at least 0.9), tokens_held after the flood and
//                             rss_bytes (the benchmark's resident memory after it).

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <streambuf>

#include "services/api/Api.h"
#include "services/metrics/Metrics.h"
#include "services/store/MemoryStore.h"

namespace talver::services::bench {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kQuery =
    R"({"count":5,"filters":[{"field":"availableSlots","op":"GT","value":"0"}],)"
    R"("order":[{"field":"created","asc":true}]})";

double ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// A stream that drops what it is given: the request log of the benchmark.
struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

// One API on its own memory store, with a signed-in player and a few lobbies listed.
struct Service {
    Service() : store(StoreTimes{}), log(&null), api(Settings(), store, metrics, log) {
        token = SignIn("192.0.2.1");
        for (int i = 0; i < 5; ++i) {
            const auto host = SignIn("192.0.2.2");
            Call("POST", "/v1/lobbies", R"({"name":"lobby","maxPlayers":2})", host, "192.0.2.2");
        }
    }

    static ApiSettings Settings() {
        ApiSettings settings;
        settings.config.rate_per_address = 1e12;
        settings.config.rate_per_token = 1e12;
        settings.relay = {"node", "127.0.0.1", 9};
        return settings;
    }

    HttpResponse Call(const std::string& method, const std::string& target, const std::string& body,
                      const std::string& bearer, const std::string& address) {
        HttpRequest request;
        request.method = method;
        request.target = target;
        request.body = body;
        request.remote_address = address;
        if (!bearer.empty()) request.authorization = "Bearer " + bearer;
        return api.Handle(request);
    }

    std::string SignIn(const std::string& address) {
        auto answer = Call("POST", "/v1/auth/anonymous", "", "", address);
        const auto at = answer.body.find("\"token\":\"");
        return answer.body.substr(at + 9, 64);
    }

    // Returns the seconds `n` list queries take.
    double Queries(int n) {
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            auto answer = Call("POST", "/v1/lobbies/query", kQuery, token, "192.0.2.1");
            benchmark::DoNotOptimize(answer);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    MemoryStore store;
    Metrics metrics;
    NullBuffer null;
    std::ostream log;
    Api api;
    std::string token;
};

void LobbyQueryAfterSignIns(benchmark::State& state) {
    const auto sign_ins = state.range(0);
    Service empty;
    Service flooded;
    for (std::int64_t i = 0; i < sign_ins; ++i) {
        flooded.SignIn("198.51.100." + std::to_string(i % 1000));
    }
    const double rss = ResidentBytes();
    constexpr int kBatch = 200;
    double flooded_s = 0, empty_s = 0;
    std::int64_t batches = 0;
    for (auto _ : state) {
        flooded_s += flooded.Queries(kBatch);
        empty_s += empty.Queries(kBatch);
        ++batches;
    }
    const double queries = static_cast<double>(batches * kBatch);
    state.counters["rate_per_s"] = queries / flooded_s;
    state.counters["empty_rate_per_s"] = queries / empty_s;
    state.counters["ratio_to_empty"] = empty_s / flooded_s;
    state.counters["tokens_held"] = static_cast<double>(flooded.store.CountTokens());
    state.counters["rss_bytes"] = rss;
}
BENCHMARK(LobbyQueryAfterSignIns)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace talver::services::bench
