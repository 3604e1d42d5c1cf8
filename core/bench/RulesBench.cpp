// The route search for every piece of the opening position, and one move order from the tap to
// both devices' databases committed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/bench/BenchPair.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {
namespace {

using bench::StartedPair;

void BM_RouteSearchOpening(benchmark::State& state) {
    auto pair = StartedPair("routes");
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

void BM_MoveOrderOnBothDevices(benchmark::State& state) {
    auto pair = StartedPair("move");
    Device& rkka = pair->BySide(Side::RKKA);
    Device& other = pair->BySide(Side::Germany);
    int from = 47, to = 31;  // piece 101 goes back and forth along the road
    for (auto _ : state) {
        PlayerInput::TapToken(rkka, 101);
        PlayerInput::TapHex(rkka, to);
        pair->Link().Pump();
        if (other.game.Data->GetTokenPosition(101) != to) state.SkipWithError("move not applied");
        state.PauseTiming();
        pair->Settle();  // let the picture arrive, then allow the piece to move again
        for (Device* d : {&pair->Host(), &pair->Client()}) {
            d->game.Tokens.at(101)->SetOnBeginStep(false, false, d->game.Weather);
        }
        std::swap(from, to);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveOrderOnBothDevices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talver
