// The combat tables read through the column rule, and the damage rule with its glory account.

#include <algorithm>

#include "core/game/BattleTexts.h"
#include "core/game/CombatColumn.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

// Turns a die and two strengths into a result code, and a hit into a new piece state with its
// glory. Damage goes to the database, the piece and the map at once, while glory only gathers in
// the two deltas that ResolveBattle adds to the scores.
int Game::CubeRow(int cube) {
    if (cube < 1 || cube > 6) throw RulesError(Cat("Некорректное значение кубика: ", cube));
    return cube - 1;
}

int Game::GetFromBattleTable(int cube, bool isGroundBattle, int aggForce, int defForce,
                             FortTypes Fort, int supportAgg, int supportDef) {
    const int row = CubeRow(cube);
    // The strengths come from the database; a ratio needs a defence above 0.
    if (aggForce < 0 || defForce <= 0) {
        throw RulesError(
            Cat("Некорректные силы сторон: атакующий = ", aggForce, ", оборона = ", defForce));
    }
    const int ratio = CombatColumn::Ratio(aggForce, defForce);
    int column = ratio - 1;
    HostLog(Cat("силы атакующего = ", aggForce, ", силы обороны = ", defForce,
                ", соотношение = ", ratio, ", колонка = ", column));
    if (isGroundBattle) {
        // A defending support costs two columns, an attacking one gains one. From ratio 3, column
        // 2, one support each and no other shifts give column 1; a die of 4 then reads code 3.
        column += supportAgg - 2 * supportDef + CombatColumn::TerrainShift(Fort) +
                  CombatColumn::WeatherShift(Weather);
        HostLog(Cat("Колонка с учётом корректировки = ", column));
        if (column < 0) {
            HostLog("Соотношение сил меньше 1:1");
            // Code 1 does not occur in the table, so it marks this case alone.
            return 1;
        }
    }
    const int result = BattleCalculationTable[row][std::clamp(column, 0, 5)];
    HostLog(Cat("кубик = ", cube, ", результат = ", result));
    return result;
}

TokenState Game::SetTokenDamage(int token, bool isFullDamage, int& deltaRKKA, int& deltaGermany) {
    Token& piece = TokenById(token);
    const int pos = Data->GetTokenPosition(token);
    // Only a Strong piece without full damage survives, as Half; a Half piece hit again becomes
    // Empty.
    const TokenState state = !isFullDamage && Data->GetTokenState(token) == TokenState::Strong
                                 ? TokenState::Half
                                 : TokenState::Empty;
    Data->SetTokenState(token, state);
    piece.SetVisualState(state);
    if (state == TokenState::Half) return TokenState::Half;

    (piece.IsRKKA ? deltaGermany : deltaRKKA) += Data->GetTokenStar(token);
    // The hex's honour goes to the aggressor, on top of the star paid to the destroyed piece's
    // opponent.
    if (token == UnderAttack) PayHexHonour(deltaRKKA, deltaGermany);
    if (!piece.IsAvia) {
        // A piece off the map reads position 0: only the cell that really holds it is freed.
        if (Functions::IsHex(pos) && Hexes[pos] != nullptr && Hexes[pos]->Token == token) {
            Hexes[pos]->Token = 0;
        }
        BuildInfluence();
    }
    return TokenState::Empty;
}

void Game::PayHexHonour(int& deltaRKKA, int& deltaGermany) {
    (Aggressor == Side::Germany ? deltaGermany : deltaRKKA) += Data->GetHexStar(HexUnderAttack);
}

}  // namespace talver
