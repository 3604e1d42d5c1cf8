// The route search for every piece of the opening position, and one move order from the tap to
// both devices' databases committed, beside its yardstick of two bare commits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/bench/BenchPair.h"
#include "core/db/DbConnection.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {
namespace {

using bench::StartedPair;

void BM_RouteSearchOpening(benchmark::State& state) {
    auto pair = StartedPair("routes", bench::Storage::Tmpfs);
    Game& game = pair->Host().game;
    std::vector<Token*> pieces;
    for (auto& [id, token] : game.Tokens) {
        if (!token->IsAvia && token->HexId >= 0) pieces.push_back(token);
    }
    std::vector<double> perPiece(pieces.size());
    for (auto _ : state) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            game.SpotGenerate(*pieces[i]);
            const auto end = std::chrono::steady_clock::now();
            perPiece[i] = std::chrono::duration<double, std::micro>(end - start).count();
        }
    }
    std::vector<double> sorted = perPiece;
    std::sort(sorted.begin(), sorted.end());
    state.counters["pieces"] = static_cast<double>(pieces.size());
    state.counters["median_us"] = sorted[sorted.size() / 2];
    state.counters["worst_us"] = sorted.back();
}
BENCHMARK(BM_RouteSearchOpening)->Unit(benchmark::kMicrosecond);

// One bare one-row commit on each of two files in the folder of a pair's match files, in the
// journal, locking and sync modes of the pair's connections: the floor of an order that both
// devices commit.
class BareCommits {
  public:
    // `journal` overrides the pair's journal mode when given.
    explicit BareCommits(DevicePair& pair, const std::string& journal = "") {
        DbConnection& like = pair.Host().game.Data->Con();
        const std::string mode =
            journal.empty() ? like.ReadText("PRAGMA journal_mode").value_or("delete") : journal;
        const int sync = like.ReadInt("PRAGMA synchronous");
        const std::string locking = like.ReadText("PRAGMA locking_mode").value_or("normal");
        for (int i = 0; i < 2; ++i) {
            const std::string path =
                pair.Options().dataDir + "/bare-" + mode + std::to_string(i) + ".db";
            std::filesystem::remove(path);
            auto& con = files_.emplace_back(
                std::make_unique<DbConnection>(path, DbOpenMode::ReadWriteCreate));
            con->ReadText("PRAGMA locking_mode = " + locking);
            con->ReadText("PRAGMA journal_mode = " + mode);
            con->Execute("PRAGMA synchronous = " + std::to_string(sync));
            con->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
            con->Execute("INSERT INTO t VALUES (1, 0)");
        }
    }
    // Both commits, one after the other; microseconds.
    double RunUs() {
        const auto start = std::chrono::steady_clock::now();
        for (auto& con : files_) {
            con->Begin();
            con->Execute("UPDATE t SET v = v + 1 WHERE id = 1");
            con->Commit();
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count();
    }

  private:
    std::vector<std::unique_ptr<DbConnection>> files_;
};

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// The move order from the tap to both databases committed, on disk. The yardstick's commits
// are interleaved with the orders, one of each per round and the one first that went second
// before, so that both see the disk in the same state and neither always runs on a disk the
// other just wrote to: ratio_to_bare is the order's median over that of the two bare commits.
void BM_MoveOrderOnBothDevices(benchmark::State& state) {
    auto pair = StartedPair("move", bench::Storage::Disk);
    BareCommits bare(*pair);
    Device& rkka = pair->BySide(Side::RKKA);
    Device& other = pair->BySide(Side::Germany);
    int from = 47, to = 31;  // piece 101 goes back and forth along the road
    std::vector<double> orderUs, bareUs;
    auto moveUs = [&] {
        const auto start = std::chrono::steady_clock::now();
        PlayerInput::TapToken(rkka, 101);
        PlayerInput::TapHex(rkka, to);
        pair->Link().Pump();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count();
    };
    int round = 0;
    for (auto _ : state) {
        const bool bareFirst = round++ % 2 == 1;
        if (bareFirst) {
            state.PauseTiming();
            bareUs.push_back(bare.RunUs());
            state.ResumeTiming();
        }
        orderUs.push_back(moveUs());
        if (other.game.Data->GetTokenPosition(101) != to) state.SkipWithError("move not applied");
        state.PauseTiming();
        if (!bareFirst) bareUs.push_back(bare.RunUs());
        pair->Settle();  // let the picture arrive, then allow the piece to move again
        for (Device* d : {&pair->Host(), &pair->Client()}) {
            d->game.Tokens.at(101)->SetOnBeginStep(false, false, d->game.Weather);
        }
        std::swap(from, to);
        state.ResumeTiming();
    }
    state.counters["median_us"] = Median(orderUs);
    state.counters["bare_median_us"] = Median(bareUs);
    state.counters["ratio_to_bare"] = Median(orderUs) / Median(bareUs);
}
BENCHMARK(BM_MoveOrderOnBothDevices)->Unit(benchmark::kMicrosecond);

// The yardstick alone: two bare one-row commits on disk, in the match files' modes.
void BM_TwoBareCommitsOnDisk(benchmark::State& state) {
    auto pair = StartedPair("bare", bench::Storage::Disk);
    BareCommits bare(*pair);
    for (auto _ : state) bare.RunUs();
}
BENCHMARK(BM_TwoBareCommitsOnDisk)->Unit(benchmark::kMicrosecond);

// The choice of journal, measured: two bare commits in the rollback journal and in the
// write-ahead log, both with synchronous=FULL and the exclusive lock, alternating in one loop.
void BM_BareCommitsRollbackVsWal(benchmark::State& state) {
    auto pair = StartedPair("journal", bench::Storage::Disk);
    BareCommits rollback(*pair, "delete");
    std::vector<double> rollbackUs, walUs;
    {
        BareCommits wal(*pair, "wal");
        for (auto _ : state) {
            rollbackUs.push_back(rollback.RunUs());
            walUs.push_back(wal.RunUs());
        }
    }
    state.counters["rollback_us"] = Median(rollbackUs);
    state.counters["wal_us"] = Median(walUs);
    state.counters["wal_to_rollback"] = Median(walUs) / Median(rollbackUs);
}
BENCHMARK(BM_BareCommitsRollbackVsWal)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talver
