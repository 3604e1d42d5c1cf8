// Preparing a battle on the aggressor's device and resolving it on both devices: the dice, the
// shuffled groups, the order of the parts, the glory account and the one transaction.

#include <exception>
#include <string>
#include <vector>

#include "core/db/DataError.h"
#include "core/game/BattleTexts.h"
#include "core/game/Exchange.h"
#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/OrderScope.h"
#include "core/game/Token.h"
#include "net/util/Random.h"

namespace talver {

namespace {

// Draws the chance part of a battle once and turns it into losses, glory and a report.
// PrepareBattle shuffles the groups, rolls the dice and sends both in a BattleOrder; Battle checks
// them and runs ResolveBattle inside an OrderScope, so a failure undoes the battle as a whole.
// Report lines and sounds pass through HeldReport instead of going straight to the view, which
// lets a failed battle drop them.
constexpr std::size_t kCubes = 6;

std::vector<int> IdsOf(const std::vector<TokensInfo>& rows) {
    std::vector<int> ids;
    ids.reserve(rows.size());
    for (const TokensInfo& row : rows) ids.push_back(row.Id);
    return ids;
}

// The dice travel in the battle message: exactly six, each 1 ... 6, or the battle is refused.
void CheckCubes(const std::vector<int>& cubes) {
    bool valid = cubes.size() == kCubes;
    // All values are listed even after a bad one, so the error shows the full roll: dice 1, 7, 3
    // fail by count and by the 7, and the text reads [1, 7, 3].
    std::string listed;
    for (int cube : cubes) {
        valid = valid && cube >= 1 && cube <= 6;
        listed += Cat(listed.empty() ? "" : ", ", cube);
    }
    if (!valid) throw RulesError(Cat("Некорректные кубики боя: [", listed, "]"));
}

std::string GloryLine(const char* player, int delta) {
    return Cat("\nИгрок ", player, " зарабатывает <color=#c25a5a>", delta, " ",
               Functions::LanguageScore(delta), "</color> славы.");
}

}  // namespace

void Game::PrepareBattle() {
    try {
        std::vector<int> aggTokens = IdsOf(Data->GetAllGroundSelected(Aggressor));
        // The order of ids is the random choice of who suffers: GetSacrifice later takes the first
        // living one. The shuffled list must therefore travel unchanged.
        Functions::Shuffle(aggTokens, platform_.Rnd);
        std::vector<int> aggAviaTokens = IdsOf(Data->GetAllAviaInBattle(Aggressor, false));
        Functions::Shuffle(aggAviaTokens, platform_.Rnd);
        std::vector<int> defAviaTokens = IdsOf(Data->GetAllAviaInBattle(Defender, true));
        Functions::Shuffle(defAviaTokens, platform_.Rnd);
        std::vector<int> cubes(kCubes);
        // CheckCubes refuses a 7, so the upper bound here has to be exclusive.
        for (int& cube : cubes) cube = platform_.Rnd.Range(1, 7);
        if (!FixedDice.empty()) {  // dice fixed by a test or a script replace the drawn ones
            cubes = FixedDice;
            // Fixed dice serve one battle only; the next one uses drawn dice again. They still
            // have to pass CheckCubes.
            FixedDice.clear();
        }
        Exchange.Issue(BattleOrder{cubes, aggTokens, aggAviaTokens, defAviaTokens});
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    // Outside the try block, so the attack is ended even when the battle could not be prepared.
    CancelBattleOnAggressor();
}

void Game::Battle(const std::vector<int>& cubes, const std::vector<int>& aggTokens,
                  const std::vector<int>& aggAviaTokens, const std::vector<int>& defAviaTokens) {
    try {
        CheckCubes(cubes);
        // Checked before the scope opens: a refused battle has changed nothing and needs no
        // undoing.
        if (UnderAttack <= 0 || !Functions::IsHex(HexUnderAttack)) {
            throw RulesError(
                Cat("Бой без атакованной фишки: фишка ", UnderAttack, ", гекс ", HexUnderAttack));
        }
    } catch (const std::exception& e) {
        LogError(e.what());
        return;
    }
    // Nothing of a battle that failed part-way stays: not in the database, not on the map, not
    // in the scores, not in the report. The battle is its own order, or part of the order that
    // brought it.
    OrderScope scope(*this);
    try {
        ResolveBattle(cubes, aggTokens, aggAviaTokens, defAviaTokens);
        scope.Commit();
    } catch (const std::exception& e) {
        LogError(e.what());
        scope.Abandon();
        HeldReport.Drop();
        // A screen failure is caught separately, so it cannot replace the battle's own error or
        // skip the check below.
        try {
            View->ClearReport();
            View->PlaySound(SoundEvents::StopTotal);
        } catch (const std::exception& screenError) {
            LogError(screenError.what());
        }
        // A device that cannot write fails the whole order, not only its battle.
        if (const auto* data = dynamic_cast<const DataError*>(&e); data && data->CannotWrite()) {
            // Rethrows the battle's error, not a screen error: the inner handler has already
            // finished, so e is the current exception again.
            throw;
        }
    }
}

void Game::ResolveBattle(const std::vector<int>& cubes, const std::vector<int>& aggTokens,
                         const std::vector<int>& aggAviaTokens,
                         const std::vector<int>& defAviaTokens) {
    PlaySound(SoundEvents::BattleReport);
    HostLog(Cat("aggTokens: ", aggTokens.size(), ", aggAviaTokens: ", aggAviaTokens.size(),
                ", defAviaTokens: ", defAviaTokens.size()));
    int deltaRKKA = 0;
    int deltaGermany = 0;
    const bool isArtImpact = Data->IsArtImpact(Aggressor);
    Data->SetAllTokensWasAttackAndDefense(Aggressor, Defender, isArtImpact);
    for (auto& [id, token] : Tokens) token->SetFlagWasMove();
    HeldReport.Show([this] { View->ClearReport(); });
    PlaySound(SoundEvents::TextPrint);
    Report(Cat(Player_OnPC() == Side::Germany ? "Мой генерал!" : "Товарищ командующий!",
               "\nРезультат боя:\n\n"));

    // Each part has a fixed die: 0 for artillery, 1 for the air battle, 2 for the ground battle. A
    // skipped part leaves its die unused, and the others keep theirs.
    if (isArtImpact) {
        ArtImpact(cubes[0], deltaRKKA, deltaGermany);
    } else {
        if (!aggAviaTokens.empty() && !defAviaTokens.empty()) {
            AviaBattle(cubes[1], GetSacrifice(aggAviaTokens), GetSacrifice(defAviaTokens));
        }
        // Support is counted after the air battle and before the bombing, so it reflects the
        // outcome of the first but not of the second.
        const int aviaSupportAgg = Data->GetAviaSupportCount(Aggressor, Defender);
        const int aviaSupportDef = Data->GetAviaSupportCount(Defender, Defender);
        HostLog(Cat("aviaSupportAgg = ", aviaSupportAgg, ", aviaSupportDef = ", aviaSupportDef));
        BombBattle(cubes, deltaRKKA, deltaGermany);
        // Asked only after the bombing, which may have destroyed the attacked piece.
        if (IsGroundBattle()) {
            // The sacrifice is picked at this point, not earlier, so an attacker that is already
            // dead is passed over.
            GroundBattle(cubes[2], GetSacrifice(aggTokens), aviaSupportAgg, aviaSupportDef,
                         deltaRKKA, deltaGermany);
        }
    }

    if (deltaRKKA > 0) Report(GloryLine("РККА", deltaRKKA));
    if (deltaGermany > 0) Report(GloryLine("вермахта", deltaGermany));
    // Glory is added once, after all parts have filled the deltas, and is stored within the same
    // scope as the losses.
    ScoreRKKA += deltaRKKA;
    ScoreGermany += deltaGermany;
    Data->SetParam(GameParams::ScoreRKKA, std::to_string(ScoreRKKA));
    Data->SetParam(GameParams::ScoreGermany, std::to_string(ScoreGermany));
    ShowScores();
}

// For ids 12, 5, 9 with 12 already Empty the result is 5. An empty list throws as well, which ends
// the whole battle, so callers check first that the group has someone in it.
int Game::GetSacrifice(const std::vector<int>& array) {
    for (int id : array) {
        if (Data->GetTokenState(id) != TokenState::Empty) return id;
    }
    throw RulesError("Нет ни одной живой фишки!");
}

bool Game::IsGroundBattle() {
    return Data->GetTokenState(UnderAttack) != TokenState::Empty &&
           Data->GetTotalGroundForce(Aggressor) >= 1;
}

Token& Game::TokenById(int id) const {
    const auto found = Tokens.find(id);
    if (found == Tokens.end() || found->second == nullptr) {
        throw RulesError(Cat("Нет фишки ", id, "."));
    }
    return *found->second;
}

void Game::Report(const std::string& text) {
    // The text is captured by value because the line may be shown after the caller's string is
    // gone.
    HeldReport.Show([this, text] { View->ReportLine(text); });
}

void Game::Report(int token, TokenState stateBefore, TokenState stateAfter, bool isEscape,
                  const std::string& text) {
    HeldReport.Show(
        [=, this] { View->ReportPiece(token, stateBefore, stateAfter, isEscape, text); });
}

void Game::ReportGrid(const std::vector<TokensInfo>& tokens) {
    // The rows are copied, so the grid shows the pieces as they were when reported, whatever later
    // steps do to them.
    HeldReport.Show([this, tokens] { View->ReportGrid(tokens); });
}

void Game::PlaySound(SoundEvents event) {
    HeldReport.Show([this, event] { View->PlaySound(event); });
}

}  // namespace talver
