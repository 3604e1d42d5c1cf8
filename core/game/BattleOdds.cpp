/*
 * Turns the attack being prepared into exact outcome counts. Read copies what decides the battle
 * out of the live game into a BattleSituation, Count runs every die face of that situation through
 * the combat tables, and Line prints both. Count needs no Game object, only its static tables, so
 * a situation filled in by hand can be counted too. Each die combination ends in exactly one Add,
 * which keeps the fate counts summing to dice.
 */
#include "core/game/BattleOdds.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/data/Data.h"
#include "core/game/BattleTexts.h"
#include "core/game/CombatColumn.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Token.h"

namespace talver {

namespace {

constexpr int kFaces = 6;

// Takes the face as 1 to 6. Columns past either end read the nearest one, so column 7 reads 5 and
// column -1 reads 0; GroundFaces therefore has to catch a negative column before calling this.
int TableAt(int cube, int column) {
    return Game::BattleCalculationTable[static_cast<std::size_t>(cube - 1)]
                                       [static_cast<std::size_t>(std::clamp(column, 0, 5))];
}

// A step of loss: a reduced piece is destroyed by it.
DefenderFate Loss(bool half) {
    return half ? DefenderFate::Destroyed : DefenderFate::Loss;
}

void Add(BattleOddsTable& t, DefenderFate fate, bool attackerLoss) {
    ++t.defender[static_cast<std::size_t>(fate)];
    if (attackerLoss) ++t.attackerLoss;
}

// One face of the artillery strike's die.
void StrikeFace(const BattleSituation& s, int cube, BattleOddsTable& t) {
    // Strengths 1, 2 and 3 read columns 0, 1 and 2. A strength that terrain and weather brought
    // down to 0 or below still reads column 0, so the strike is rolled all the same.
    const int result = Game::BattleBombCalculationTable[static_cast<std::size_t>(
        cube - 1)][static_cast<std::size_t>(std::clamp(s.artForce - 1, 0, 2))];
    const bool hit = result == 3 || (result == 2 && !s.artShielded);
    Add(t, hit ? Loss(s.defHalf) : DefenderFate::Holds, false);
}

// One ground battle result code.
void GroundResult(const BattleSituation& s, int result, BattleOddsTable& t) {
    // A piece that must retreat but has nowhere to go is destroyed instead.
    const DefenderFate retreat = s.canRetreat ? DefenderFate::Retreat : DefenderFate::Destroyed;
    switch (result) {
        case 0:
            Add(t, DefenderFate::Holds, true);
            return;
        case 2:
            Add(t, Loss(s.defHalf), true);
            return;
        case 3:
            Add(t, retreat, false);
            return;
        case 4:
            // Surviving this result takes both a step to lose and a hex to go to; a half piece, or
            // one that cannot retreat, is destroyed.
            Add(t, s.defHalf || !s.canRetreat ? DefenderFate::Destroyed : DefenderFate::LossRetreat,
                false);
            return;
        case 5:
            Add(t, DefenderFate::Destroyed, false);
            return;
        default:  // 1, and a column below 0
            Add(t, DefenderFate::Holds, false);
            return;
    }
}

// The ground battle's die after the air battle left `aviaAgg` and `aviaDef` supports.
void GroundFaces(const BattleSituation& s, int aviaAgg, int aviaDef, BattleOddsTable& t) {
    // Each defending support weighs twice an attacking one. With strengths 12 against 3 the column
    // starts at 3; one attacking artillery, one defending artillery and a Town give 3 + 1 - 2 - 1
    // = 1.
    const int column = t.column + (s.artAgg + aviaAgg) - 2 * (s.artDef + aviaDef) +
                       CombatColumn::TerrainShift(s.fort) + CombatColumn::WeatherShift(s.weather);
    for (int cube = 1; cube <= kFaces; ++cube) {
        // Without a ground battle the six faces are still counted as Holds, so the total keeps
        // matching dice.
        if (!t.groundBattle) {
            Add(t, DefenderFate::Holds, false);
        } else if (s.defIsArtillery) {
            GroundResult(s, TableAt(cube, 5), t);
        } else {
            // Result 1 falls to the default case of GroundResult: the piece holds and nobody loses
            // a step. The artillery branch above comes first, so no shift changes its column.
            GroundResult(s, column < 0 ? 1 : TableAt(cube, column), t);
        }
    }
}

const Game::RetreatOrder& OrderOf(const Token& piece) {
    return piece.IsRKKA ? Game::directRetreatRKKA : Game::directRetreatGermany;
}

}  // namespace

BattleOddsTable BattleOdds::Count(const BattleSituation& s) {
    BattleOddsTable t;
    if (s.isArtImpact) {
        t.groundBattle = false;
        t.dice = kFaces;
        for (int cube = 1; cube <= kFaces; ++cube) StrikeFace(s, cube, t);
        return t;
    }
    t.groundBattle = s.aggForce >= 1 && s.defForce > 0;
    // The test keeps a zero strength out of the division; ratio 0 then gives column -1.
    t.ratio = s.defForce > 0 ? CombatColumn::Ratio(s.aggForce, s.defForce) : 0;
    t.column = t.ratio - 1;
    // Uses the supports as placed, for display through Applied. After an air battle GroundFaces
    // works out its own column from the supports left, so the two may differ.
    t.shift = (s.artAgg + s.aviaAgg) - 2 * (s.artDef + s.aviaDef) +
              CombatColumn::TerrainShift(s.fort) + CombatColumn::WeatherShift(s.weather);
    if (!s.airBattle) {
        t.dice = kFaces;
        GroundFaces(s, s.aviaAgg, s.aviaDef, t);
        return t;
    }
    // Every air battle sends the aggressor's composite units home with the fighters; the
    // defender's one over the attacked piece stays unless the bombing is broken off (3 ... 5).
    t.dice = kFaces * kFaces;
    // The ratio is the defender's over the aggressor's, the reverse of the ground battle: 6
    // against 3 gives ratio 2, column 1. airAgg must be above 0 here, which Read ensures before it
    // sets airBattle.
    const int airColumn = CombatColumn::Ratio(s.airDef, s.airAgg) - 1;
    for (int cube = 1; cube <= kFaces; ++cube) {
        // Each air face adds six ground faces. If two of the six air faces read 3 or more, 12 of
        // the 36 combinations are counted without the defender's composite units.
        const bool allHome = TableAt(cube, airColumn) >= 3;
        GroundFaces(s, 0, allHome ? 0 : s.aviaDef, t);
    }
    return t;
}

std::optional<BattleSituation> BattleOdds::Read(Game& g) {
    if (g.Phase != Phases::PrepareAggressor && g.Phase != Phases::PrepareDefender) {
        return std::nullopt;
    }
    if (g.UnderAttack <= 0 || !Functions::IsHex(g.HexUnderAttack) || g.Data == nullptr) {
        return std::nullopt;
    }
    const auto found = g.Tokens.find(g.UnderAttack);
    if (found == g.Tokens.end() || found->second == nullptr) return std::nullopt;
    const Token& piece = *found->second;
    try {
        Data& data = *g.Data;
        BattleSituation s;
        s.weather = g.Weather;
        s.fort = data.GetFortFromSector(0);
        s.defHalf = data.GetTokenState(g.UnderAttack) == TokenState::Half;
        s.isArtImpact = data.IsArtImpact(g.Aggressor);
        if (s.isArtImpact) {
            s.artForce = data.GetBombForceValue(data.GetArtTokenForInpact(g.Aggressor));
            // Both reductions can apply: strength 3 against a Fort in snow becomes 1. A Town takes
            // nothing off the strength, yet it shields the target below.
            if (s.fort == FortTypes::Fort || s.fort == FortTypes::City) --s.artForce;
            if (s.weather == Weather::Snow || s.weather == Weather::Fog) --s.artForce;
            s.artShielded =
                s.fort != FortTypes::None || data.GetTokenForceType(g.UnderAttack) == ForceType::T;
            // The ground and air fields keep their defaults, since Count and Line do not read them
            // for a strike.
            return s;
        }
        s.aggForce = data.GetTotalGroundForce(g.Aggressor);
        s.defForce = data.GetTokenForce(g.UnderAttack);
        s.defIsArtillery = piece.Type == ForceType::A;
        s.artAgg = data.GetArtSupportCount(g.Aggressor);
        s.artDef = data.GetArtSupportCount(g.Defender);
        s.aviaAgg = data.GetAviaSupportCount(g.Aggressor, g.Defender);
        s.aviaDef = data.GetAviaSupportCount(g.Defender, g.Defender);
        int pushed = -1;
        // The neighbour search runs only when no retreat hex is found; just its result matters
        // here, and the value put in pushed is not used.
        s.canRetreat = g.FindRetreatHex(g.HexUnderAttack, OrderOf(piece)) >= 0 ||
                       g.FindNeiToken(OrderOf(piece), pushed) >= 0;
        s.airAgg = data.GetTotalAviaForce(g.Aggressor, false);
        s.airDef = data.GetTotalAviaForce(g.Defender, true);
        // Aircraft on both sides are not enough: both strengths must be positive, or the ground
        // battle is counted directly with the supports as placed.
        s.airBattle = !data.GetAllAviaInBattle(g.Aggressor, false).empty() &&
                      !data.GetAllAviaInBattle(g.Defender, true).empty() && s.airAgg > 0 &&
                      s.airDef > 0;
        s.bombing = !data.GetAllBomberPair().empty();
        return s;
    } catch (const std::exception&) {
        return std::nullopt;  // no piece in the attacked sector: nothing is prepared
    }
}

const char* BattleOdds::FateName(DefenderFate fate) {
    switch (fate) {
        case DefenderFate::Holds:
            return "holds";
        case DefenderFate::Loss:
            return "loss";
        case DefenderFate::Retreat:
            return "retreat";
        case DefenderFate::LossRetreat:
            return "loss_retreat";
        case DefenderFate::Destroyed:
            break;
    }
    return "destroyed";
}

std::string BattleOdds::Percent(int count, int dice) {
    // A table not yet counted has dice 0 and gives 0.0%; 6 of 36 gives 16.7%.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  dice > 0 ? 100.0 * static_cast<double>(count) / dice : 0.0);
    return text;
}

std::string BattleOdds::Line(const BattleSituation& s, const BattleOddsTable& t) {
    std::string line = "odds";
    if (s.isArtImpact) {
        line += Cat(" kind=strike force=", s.artForce, " shielded=", s.artShielded ? 1 : 0);
    } else {
        line += Cat(" kind=", t.groundBattle ? "ground" : "none", " agg=", s.aggForce,
                    " def=", s.defForce, " ratio=", t.ratio, " column=", t.column,
                    " support_agg=", s.artAgg + s.aviaAgg, " support_def=", s.artDef + s.aviaDef,
                    " terrain=", CombatColumn::TerrainShift(s.fort),
                    " weather=", CombatColumn::WeatherShift(s.weather), " applied=", t.Applied(),
                    " artillery=", s.defIsArtillery ? 1 : 0, " air_battle=", s.airBattle ? 1 : 0,
                    " bombing=", s.bombing ? 1 : 0);
    }
    line += Cat(" dice=", t.dice);
    // Walks the fates by number, so DEFENDER_FATES, the enum's order and FateName must change
    // together.
    for (int f = 0; f < DEFENDER_FATES; ++f) {
        line += Cat(" ", FateName(static_cast<DefenderFate>(f)), "=",
                    t.defender[static_cast<std::size_t>(f)]);
    }
    line += Cat(" attacker_loss=", t.attackerLoss);
    return line;
}

}  // namespace talver
