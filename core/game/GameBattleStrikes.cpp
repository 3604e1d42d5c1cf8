// The parts of a battle fought with strike strengths and aircraft: the artillery strike, the air
// battle and the bombing.

#include <algorithm>
#include <vector>

#include "core/game/BattleTexts.h"
#include "core/game/Game.h"

namespace talver {

// Resolves the strike from one die and the corrected force. The row is the die minus one, the
// column the force minus one, held between 0 and 2. Both glory deltas are passed on to LoseStep,
// which fills them only if the target is destroyed.
void Game::ArtImpact(int cube, int& deltaScoreRKKA, int& deltaScoreGermany) {
    PlaySound(SoundEvents::BattleArtReport);
    const ForceType type = Data->GetTokenForceType(UnderAttack);
    const FortTypes fort = Data->GetFortFromSector(0);
    // With the single artillery in the first ring there is no firing piece (id 0, force 0).
    int force = Data->GetBombForceValue(Data->GetArtTokenForInpact(Aggressor));
    // Each condition costs one column. Force 3 against a City in Snow becomes 1 and reads column
    // 0. A force that falls to 0 or below reads column 0 too, because of the clamp.
    if (fort == FortTypes::Fort || fort == FortTypes::City) --force;
    if (Weather == talver::Weather::Snow || Weather == talver::Weather::Fog) --force;
    const int result = BattleBombCalculationTable[CubeRow(cube)][std::clamp(force - 1, 0, 2)];
    HostLog(Cat("Артудар. Кубик = ", cube, ", сила с учётом корректировки = ", force,
                ", результат = ", result, "."));
    PlaySound(SoundEvents::TextPrint);
    Report("<color=#c25a5a>Артудар:</color>\n");
    const std::string noLoss =
        BattleTexts::Piece(UnderAttack, "выдержала артудар противника без потерь.");
    switch (result) {
        case 0:
        case 1:
            HostLog("Без потерь.");
            Report(noLoss);
            return;
        case 2:
            HostLog("Цель вне укреплений (кроме танков) несёт потери.");
            // Result 2 spares a target in any fortification, Town included, although Town does not
            // lower the force above. Type T is spared as well; everything else falls through to
            // the loss of result 3.
            if (fort != FortTypes::None || type == ForceType::T) {
                Report(noLoss);
                return;
            }
            [[fallthrough]];
        case 3:
            HostLog("Цель несёт потери.");
            // One step: a Strong piece becomes Half, a piece in any other state is destroyed.
            // Result 4 below passes true and destroys even a Strong one.
            LoseStep(UnderAttack, false, deltaScoreRKKA, deltaScoreGermany);
            return;
        case 4:
            HostLog("Цель уничтожена.");
            LoseStep(UnderAttack, true, deltaScoreRKKA, deltaScoreGermany);
            return;
        default:
            throw RulesError(Cat("Некорректный исход артудара: ", result));
    }
}

// Fights the two air forces through the common battle table with the roles swapped. With defForce
// 3 and aggForce 2 the ratio 1.5 rounds to 2, which reads column 1. No terrain, weather or support
// shift applies, because the ground flag is false.
void Game::AviaBattle(int cube, int aggSacrifice, int defSacrifice) {
    const int aggForce = Data->GetTotalAviaForce(Aggressor, false);
    const int defForce = Data->GetTotalAviaForce(Defender, true);
    HostLog(Cat("Воздушный бой: aggForce = ", aggForce, ", defForce = ", defForce));
    // Besides skipping a fight with one side absent, this keeps aggForce, the divisor here, from
    // reaching the table as 0, which would throw.
    if (aggForce == 0 || defForce == 0) return;
    Report("<color=#c25a5a>Воздушный бой:</color>\n");
    // The defender's fighters are the attacking side of the table.
    const int result = GetFromBattleTable(cube, false, defForce, aggForce, FortTypes::None, 0, 0);
    HostLog(Cat("battleResult = ", result));
    int lostRKKA = 0;  // losses in the air earn no glory
    int lostGermany = 0;
    switch (result) {
        case 0:
            Report("Потери атакующего.\nИстребители покидают\nполе боя.");
            LoseStep(defSacrifice, false, lostRKKA, lostGermany);
            // Results 0 and 2 remove only the fighters of both sides, so bombers still in place go
            // on to BombBattle. Results 3 to 5 reset all aircraft and leave nothing to bomb with.
            Data->ResetAllFighters(Aggressor);
            Data->ResetAllFighters(Defender);
            break;
        case 2:
            LoseStep(aggSacrifice, false, lostRKKA, lostGermany);
            LoseStep(defSacrifice, false, lostRKKA, lostGermany);
            Data->ResetAllFighters(Aggressor);
            Data->ResetAllFighters(Defender);
            break;
        case 3:
        case 4:
        case 5:
            Report("Бомбардировка сорвана, авиация возвращается на базу.");
            // Result 3 costs the aggressor nothing, 4 takes one step, and 5 destroys the chosen
            // aircraft outright.
            if (result != 3) LoseStep(aggSacrifice, result == 5, lostRKKA, lostGermany);
            Data->ResetAllAvia(Aggressor);
            Data->ResetAllAvia(Defender);
            break;
        default:
            throw RulesError(Cat("Некорректный исход воздушного боя: ", result));
    }
    Report("\n");
}

// Resolves the bomber and target pairs in the order Data returns them, one die each. The pairs are
// read once before the first bomb, so their force and fortification are those from before the
// bombing.
void Game::BombBattle(const std::vector<int>& cubes, int& deltaScoreRKKA, int& deltaScoreGermany) {
    const std::vector<BomberPair> pairs = Data->GetAllBomberPair();
    if (pairs.empty()) return;
    Report("<color=#c25a5a>Бомбардировка:</color>\n");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // There are six dice, so a seventh pair throws and the whole battle is undone.
        if (i >= cubes.size()) {
            throw RulesError(Cat("Нет кубика для бомбардировки гекса ", pairs[i].Hex, "."));
        }
        Bomb(pairs[i], cubes[i], deltaScoreRKKA, deltaScoreGermany);
    }
    // Aircraft leave only after the last pair. ResolveBattle has already counted their support by
    // then.
    Data->ResetAllAvia();
    Report("\n");
}

void Game::Bomb(const BomberPair& pair, int cube, int& deltaRKKA, int& deltaGermany) {
    HostLog(Cat("Hex = ", pair.Hex, ", Goal = ", pair.Goal, ", Bomber = ", pair.Bomber,
                ", G: = ", pair.Goal_state, ", B: = ", pair.Bomber_state, ", ",
                "Force = ", pair.Force, ", Fort = ", pair.Fort, ", G_star = ", pair.Goal_star));
    const bool isFortified = ParseOrZero<FortTypes>(pair.Fort) != FortTypes::None;
    // Force 3 on a fortified hex in Fog gives 2 - 1 - 1 = 0. Force 1 in Fog gives -1, which the
    // clamp raises to 0. Snow does not shift this column, unlike in the artillery strike.
    int column = pair.Force - 1;
    if (isFortified) --column;
    if (Weather == talver::Weather::Fog) --column;
    const int result = BattleBombCalculationTable[CubeRow(cube)][std::clamp(column, 0, 2)];
    HostLog(Cat("кубик = ", cube, ", результат = ", result));
    switch (result) {
        case 0: {
            const TokenState before = Data->GetTokenState(pair.Bomber);
            // Calls SetTokenDamage directly instead of LoseStep, because the report needs its own
            // wording for anti-aircraft fire. The real deltas are passed, so a bomber destroyed
            // here earns glory, unlike one lost in the air battle.
            const TokenState after = SetTokenDamage(pair.Bomber, false, deltaRKKA, deltaGermany);
            Report(pair.Bomber, before, after, false,
                   BattleTexts::Piece(pair.Bomber,
                                      Cat(BattleTexts::LossWord(after), " от зенитного огня.")));
            return;
        }
        case 1:
            break;
        case 2:
            // Leaving the switch leads to the report of no losses at the end of the method.
            if (isFortified || ParseOrZero<ForceType>(pair.Goal_type) == ForceType::T) break;
            [[fallthrough]];
        case 3:
            // If the bomb destroys the attacked piece, IsGroundBattle will be false and the ground
            // battle will not run. The follow-up move must therefore be granted here.
            if (LoseStep(pair.Goal, false, deltaRKKA, deltaGermany) == TokenState::Empty &&
                pair.Goal == UnderAttack) {
                FollowUp(Data->GetAllGroundSelected(Aggressor));
            }
            return;
        default:
            throw RulesError(Cat("Некорректный исход бомбардировки: ", result));
    }
    Report(BattleTexts::Piece(pair.Goal, "выдержала бомбардировку противника без потерь."));
}

}  // namespace talver
