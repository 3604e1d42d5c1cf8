// One whole battle resolved on one device, from the dice and piece lists of the battle message
// to the committed database and the queued report: an artillery strike alone, and a battle with
// an air battle, two bombings and a ground battle ending in a retreat and the follow-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/bench/BenchPair.h"
#include "core/db/DbConnection.h"
#include "core/device/DevicePair.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {
namespace {

using bench::StartedPair;

struct Piece {
    int id;
    int hex;
    int sector;  // battle sector; kNoSector for none
};
constexpr int kNoSector = -100;

// Puts the battle's pieces on an otherwise empty map, at full strength, with their sectors, and
// sets the Red Army's attack on the piece standing on `hex`.
void Arrange(Device& d, int hex, const std::vector<Piece>& pieces) {
    Game& g = d.game;
    g.Data->Con().Execute(
        "UPDATE Tokens SET position = NULL, selected = NULL, state = 'Strong', was_move = 0, "
        "was_attack = 0, was_defense = 0");
    for (Hex* cell : g.Hexes) cell->Token = 0;
    for (auto& [id, token] : g.Tokens) {
        token->SetVisualState(TokenState::Strong);
        token->VisualSetInHex(-1);
    }
    for (const Piece& p : pieces) {
        Token& token = *g.Tokens.at(p.id);
        g.Data->SetTokenPosition(p.id, p.hex, token.IsAvia);
        if (!token.IsAvia) g.Hexes[p.hex]->Token = p.id;
        token.VisualSetInHex(p.hex);
        if (p.sector != kNoSector) g.Data->SetTokenSelected(p.id, p.sector);
    }
    g.Aggressor = Side::RKKA;
    g.Defender = Side::Germany;
    g.Phase = Phases::PrepareAggressor;
    g.Weather = Weather::Cloudy;
    g.HexUnderAttack = hex;
    g.UnderAttack = g.Hexes[hex]->Token;
    g.ScoreRKKA = g.ScoreGermany = 0;
    g.BuildInfluence();
    g.RecomputeHexScores();
}

void RunBattles(benchmark::State& state, const std::string& name, int hex,
                const std::vector<Piece>& pieces, const std::vector<int>& cubes,
                const std::vector<int>& agg, const std::vector<int>& aggAvia,
                const std::vector<int>& defAvia, int expectedParts) {
    auto pair = StartedPair(name, bench::Storage::Tmpfs);
    Device& d = pair->BySide(Side::RKKA);
    for (auto _ : state) {
        state.PauseTiming();
        Arrange(d, hex, pieces);
        state.ResumeTiming();
        d.game.Battle(cubes, agg, aggAvia, defAvia);
        state.PauseTiming();
        // The report (lines, pictures with their line, the grid) is queued behind the first
        // part, which is typing: it types on later frames.
        const int parts = static_cast<int>(d.result.queue.size()) + 1;
        if (parts != expectedParts) {
            state.SkipWithError(("the report has " + std::to_string(parts) + " parts").c_str());
            break;
        }
        state.ResumeTiming();
    }
}

void BM_BattleArtilleryStrike(benchmark::State& state) {
    RunBattles(state, "strike", 165, {{200, 165, 0}, {122, 300, 7}}, {4, 1, 1, 1, 1, 1}, {}, {}, {},
               3);
}
BENCHMARK(BM_BattleArtilleryStrike)->Unit(benchmark::kMicrosecond);

void BM_BattleAirBombingGroundRetreat(benchmark::State& state) {
    // Air battle 18 against 15, die 4: both lose a step and the fighters leave; the bombers
    // stay: 152 reduces 200 (die 5), 251 reduces 101 (die 4); then 3 + 6 against 3, die 3:
    // 200 retreats west and both attackers follow up.
    RunBattles(state, "full", 165,
               {{200, 165, 0},
                {101, 166, 1},
                {102, 150, 6},
                {151, 181, kNoSector},
                {152, 165, kNoSector},
                {252, 149, kNoSector},
                {251, 166, kNoSector}},
               {5, 4, 3, 1, 1, 1}, {101, 102}, {151, 152}, {252}, 14);
}
BENCHMARK(BM_BattleAirBombingGroundRetreat)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talver
