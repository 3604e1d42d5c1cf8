// The ground battle: the attackers' ticked first-ring pieces against the attacked piece, its
// results, and the follow-up step when the attacked hex is cleared.

#include <vector>

#include "core/game/BattleTexts.h"
#include "core/game/Game.h"
#include "core/game/Token.h"

namespace talver {

// Finds the result, marks the attackers and lets GroundBattleOutcome apply it; a true answer opens
// the follow-up move. Each support of the aggressor adds one column and each of the defender takes
// two. Forces 6 to 2 give column 2; with one support each and a Town it becomes 2 + 1 - 2 - 1 = 0.
void Game::GroundBattle(int cube, int sacrifice, int aviaSupportAgg, int aviaSupportDef,
                        int& deltaScoreRKKA, int& deltaScoreGermany) {
    if (Data->GetTokenState(UnderAttack) == TokenState::Empty) return;
    const int aggForce = Data->GetTotalGroundForce(Aggressor);
    if (aggForce < 1) return;
    Report("<color=#c25a5a>Наземный бой:</color>\n");
    HostLog("Наземный бой");
    const int defForce = Data->GetTokenForce(UnderAttack);
    const FortTypes fort = Data->GetFortFromSector(0);
    const int artAgg = Data->GetArtSupportCount(Aggressor);
    const int artDef = Data->GetArtSupportCount(Defender);
    HostLog(Cat("Количество артподдержек: Aggressor = ", artAgg, ", Defender = ", artDef));
    // Artillery caught in a ground battle always reads the column of the highest ratio.
    const int result = TokenById(UnderAttack).Type == ForceType::A
                           ? BattleCalculationTable[CubeRow(cube)][5]
                           : GetFromBattleTable(cube, true, aggForce, defForce, fort,
                                                aviaSupportAgg + artAgg, aviaSupportDef + artDef);
    // Read before the losses are applied, so a piece destroyed in this battle is still marked as
    // an attacker. Result 2 replaces the list afterwards.
    std::vector<TokensInfo> attackers = Data->GetAllGroundSelected(Aggressor);
    for (const TokensInfo& attacker : attackers) TokenById(attacker.Id).SetPanAttack(true);
    if (GroundBattleOutcome(result, sacrifice, attackers, deltaScoreRKKA, deltaScoreGermany)) {
        FollowUp(attackers);
    }
}

// Applies one result and returns true when the attacked hex has been cleared by retreat or
// destruction. The attackers list is both input and output, because an exchange of losses can
// shorten it.
bool Game::GroundBattleOutcome(int result, int sacrifice, std::vector<TokensInfo>& attackers,
                               int& deltaRKKA, int& deltaGermany) {
    // Kept from before any damage, since result 4 lowers the state first and the report still
    // needs the old one.
    const TokenState before = Data->GetTokenState(UnderAttack);
    switch (result) {
        case 0:
            LoseStep(sacrifice, false, deltaRKKA, deltaGermany);
            return false;
        case 1:
            Report(BattleTexts::Piece(UnderAttack, "выдержала атаку противника без потерь."));
            return false;
        case 2:
            // Both sides lose a step, the attacker first. Only a destroyed target opens the hex;
            // one reduced to Half stays and holds it.
            LoseStep(sacrifice, false, deltaRKKA, deltaGermany);
            if (LoseStep(UnderAttack, false, deltaRKKA, deltaGermany) != TokenState::Empty) {
                return false;
            }
            attackers = Data->GetAllGroundSelected(Aggressor);  // without a destroyed sacrifice
            return true;
        case 3:
            // A retreat under result 3 costs no step, so the same state is passed as before and
            // after.
            RetreatOrDestroy(before, before, "отступает.", deltaRKKA, deltaGermany);
            return true;
        case 4:
            // SetTokenDamage is used without a report so that loss and retreat share one line. A
            // Strong piece drops to Half and then tries to retreat; one already at Half is
            // destroyed at once.
            if (SetTokenDamage(UnderAttack, false, deltaRKKA, deltaGermany) == TokenState::Half) {
                RetreatOrDestroy(before, TokenState::Half, "несёт потери и отступает.", deltaRKKA,
                                 deltaGermany);
            } else {
                Report(UnderAttack, before, TokenState::Empty, false,
                       BattleTexts::Piece(UnderAttack, "уничтожена в ходе отступления."));
            }
            return true;
        case 5:
            LoseStep(UnderAttack, true, deltaRKKA, deltaGermany);
            return true;
        default:
            throw RulesError(Cat("Некорректный исход наземного боя: ", result));
    }
}

// Tries the retreat and destroys the piece if there is no way out. In both cases the hex is left,
// which is why results 3 and 4 return true.
void Game::RetreatOrDestroy(TokenState before, TokenState now, const char* retreatText,
                            int& deltaRKKA, int& deltaGermany) {
    if (Retreat()) {
        Report(UnderAttack, before, now, true, BattleTexts::Piece(UnderAttack, retreatText));
        // Paid here only for a retreat. When the piece is destroyed instead, SetTokenDamage pays
        // for the attacked hex itself, so the honour is not counted twice.
        PayHexHonour(deltaRKKA, deltaGermany);
        return;
    }
    const TokenState after = SetTokenDamage(UnderAttack, true, deltaRKKA, deltaGermany);
    Report(
        UnderAttack, before, after, false,
        BattleTexts::Piece(UnderAttack, "не смогла найти путь к отступлению и была уничтожена."));
}

// Damages a piece and reports it in one step. The old state must be read first because
// SetTokenDamage overwrites it. The returned state tells callers whether the piece was destroyed.
TokenState Game::LoseStep(int token, bool isFullDamage, int& deltaRKKA, int& deltaGermany) {
    const TokenState before = Data->GetTokenState(token);
    const TokenState after = SetTokenDamage(token, isFullDamage, deltaRKKA, deltaGermany);
    Report(token, before, after, false, BattleTexts::Loss(token, after));
    return after;
}

// Lists the attackers in the report and gives each an extra move. Called from GroundBattle and
// from Bomb, whichever clears the attacked hex. An id missing from Tokens throws and undoes the
// battle.
void Game::FollowUp(const std::vector<TokensInfo>& attackers) {
    Report("\nАтаковавшие фишки ");
    ReportGrid(attackers);
    Report("получают возможность перемещения в любой соседний свободный гекс.\n");
    for (const TokensInfo& attacker : attackers) TokenById(attacker.Id).ExtraMove();
}

}  // namespace talver
