#pragma once
// The odds of the battle being prepared: the combat table column that applies now (strengths,
// supports, terrain and weather) and the chance of each outcome for the attacked piece and for
// the attackers, counted exactly over every face of the dice the battle reads (the air battle's
// die when an air battle comes first, then the ground battle's die; the 1st die of an
// artillery strike). The bombing that comes before a ground battle is not counted: with
// bombers placed the odds are those of the ground battle as the map stands before it.

#include <array>
#include <optional>
#include <string>

#include "core/data/ComonTypes.h"

namespace talver {

class Game;

// What decides a battle before its dice are drawn.
struct BattleSituation {
    bool isArtImpact = false;  // a lone ticked artillery: an artillery strike and nothing else
    int artForce = 0;          // the strike strength after terrain and weather
    bool artShielded = false;  // a strike result 2 spares the target (fortified, or a tank)

    int aggForce = 0;  // the attackers' total ground strength
    int defForce = 0;  // the attacked piece's strength
    bool defHalf = false;
    bool defIsArtillery = false;  // artillery always reads the last column
    FortTypes fort = FortTypes::None;
    talver::Weather weather = talver::Weather::Cloudy;
    int artAgg = 0, artDef = 0;    // ticked artillery of each side
    int aviaAgg = 0, aviaDef = 0;  // composite units supporting each side, as placed
    bool canRetreat = true;        // the attacked piece (or a neighbour) has a hex to go to

    bool airBattle = false;  // both sides' aircraft are placed: an air battle comes first
    int airAgg = 0;          // the aggressor's whole air group's strength
    int airDef = 0;          // the defender's fighters' strength
    bool bombing = false;    // bombers are placed over pieces
};

// The outcome for the attacked piece.
enum class DefenderFate { Holds, Loss, Retreat, LossRetreat, Destroyed };
inline constexpr int DEFENDER_FATES = 5;

struct BattleOddsTable {
    int ratio = 0;   // strengths rounded as the table reads them
    int column = 0;  // ratio - 1, before the shifts
    int shift = 0;   // supports, terrain and weather, with the supports as placed now
    int dice = 0;    // the die combinations counted: 6 or 36
    std::array<int, DEFENDER_FATES> defender{};  // combinations giving each fate
    int attackerLoss = 0;      // combinations in which an attacker takes a step of loss
    bool groundBattle = true;  // false for an artillery strike or with no attacking strength

    // The column that applies now; below 0 the attacked piece holds whatever the die.
    int Applied() const { return column + shift; }
};

class BattleOdds {
  public:
    // The situation of the attack prepared on this device's map; nullopt when there is none.
    static std::optional<BattleSituation> Read(Game& game);
    // The odds of a situation, counted over every face of the dice it reads.
    static BattleOddsTable Count(const BattleSituation& s);
    // One line for logs and scripts: "odds kind=ground agg=12 def=3 ratio=4 column=3 ...".
    static std::string Line(const BattleSituation& s, const BattleOddsTable& t);
    // A count out of t.dice as a percentage with one decimal, "16.7%".
    static std::string Percent(int count, int dice);
    // The name of a fate in the line: holds, loss, retreat, loss_retreat, destroyed.
    static const char* FateName(DefenderFate fate);
};

}  // namespace talver
