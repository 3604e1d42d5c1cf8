// The database work of one order and of starting a match, on files in a temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/data/Data.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

// A new match database from the scenario, written and committed to a file that did not exist.
void BM_CreateNewMatch(benchmark::State& state) {
    test::TempDir dir;
    int n = 0;
    for (auto _ : state) {
        const std::string name = "match" + std::to_string(n++);
        Data data(name, name, "Хозяин", false, DataContext{dir.Path(), {}});
        benchmark::DoNotOptimize(data.Path());
    }
}
BENCHMARK(BM_CreateNewMatch)->Unit(benchmark::kMillisecond);

// The same over the client's file of the previous match.
void BM_CreateOverExistingMatch(benchmark::State& state) {
    test::TempDir dir;
    for (auto _ : state) {
        Data data("second", "second", "Хозяин", false, DataContext{dir.Path(), {}});
        benchmark::DoNotOptimize(data.Path());
    }
}
BENCHMARK(BM_CreateOverExistingMatch)->Unit(benchmark::kMillisecond);

class Match {
  public:
    Match() : data("game", "game", "Хозяин", false, DataContext{dir.Path(), {}}) {}
    test::TempDir dir;
    Data data;
};

void BM_GetScoreHex(benchmark::State& state) {
    Match m;
    int rkka = 0, germany = 0;
    for (auto _ : state) {
        m.data.GetScoreHex(rkka, germany);
        benchmark::DoNotOptimize(rkka + germany);
    }
}
BENCHMARK(BM_GetScoreHex)->Unit(benchmark::kMicrosecond);

void BM_GetAllTokensInfo(benchmark::State& state) {
    Match m;
    for (auto _ : state) benchmark::DoNotOptimize(m.data.GetAllTokensInfo());
}
BENCHMARK(BM_GetAllTokensInfo)->Unit(benchmark::kMicrosecond);

// One move as statements in autocommit: two commits to the file.
void BM_SetTokenPosition(benchmark::State& state) {
    Match m;
    int hex = 0;
    for (auto _ : state) m.data.SetTokenPosition(101, 100 + (hex++ & 7), false);
}
BENCHMARK(BM_SetTokenPosition)->Unit(benchmark::kMicrosecond);

// One move as an order: Begin, the move, End (one commit).
void BM_SetTokenPositionOrder(benchmark::State& state) {
    Match m;
    int hex = 0;
    for (auto _ : state) {
        m.data.Begin();
        m.data.SetTokenPosition(101, 100 + (hex++ & 7), false);
        m.data.End();
    }
}
BENCHMARK(BM_SetTokenPositionOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talver
