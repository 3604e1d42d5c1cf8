/*
 * Copies the game's changeable state into plain members and later assigns it back field by field,
 * then refreshes the screens. Pieces are remembered by pointer, so the Token objects must outlive
 * the snapshot. Restore() leaves the snapshot unchanged, so it can be copied or used again.
 */
#include "core/game/OrderSnapshot.h"

#include <exception>

#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

OrderSnapshot::OrderSnapshot(Game& game) : game_(game) {
    // The values are matched to MatchState by position, not by name. Several neighbours are plain
    // ints, so swapping two scores would still compile; keep this list, the struct and Restore()
    // in step when adding a field.
    match_ = {game.ActiveSide,       game.Phase,
              game.Aggressor,        game.Defender,
              game.UnderAttack,      game.HexUnderAttack,
              game.Weather,          game.Turn,
              game.ScoreRKKA,        game.ScoreGermany,
              game.ScoreHexRKKA,     game.ScoreHexGermany,
              game.WehrmachtWeather, game.UnderAttackTokens,
              game.SelectedToken,    game.SecondPlayerName};
    for (int i = 0; i < Game::HEX_MAX; ++i) {
        // An index without a cell keeps the default entry, and Restore() skips it if it still has
        // no cell.
        if (const Hex* cell = game.Hexes[i]) cells_[i] = {cell->Token, cell->IsRegenEnable};
    }
    influence_ = game.Influence;
    tokens_.reserve(game.Tokens.size());
    for (const auto& [id, t] : game.Tokens) {
        if (t == nullptr) continue;
        // Also positional: the order must follow PieceState, where four bools stand in a row.
        tokens_.push_back({t, t->HexId, t->State, t->Distance, t->WasMove, t->IsCheck,
                           t->AttackDone, t->CheckShown, t->Check, t->RegenHint});
    }
}

void OrderSnapshot::Restore() const {
    Game& g = game_;
    g.ActiveSide = match_.ActiveSide;
    g.Phase = match_.Phase;
    g.Aggressor = match_.Aggressor;
    g.Defender = match_.Defender;
    g.UnderAttack = match_.UnderAttack;
    g.HexUnderAttack = match_.HexUnderAttack;
    g.Weather = match_.Weather;
    g.Turn = match_.Turn;
    g.ScoreRKKA = match_.ScoreRKKA;
    g.ScoreGermany = match_.ScoreGermany;
    g.ScoreHexRKKA = match_.ScoreHexRKKA;
    g.ScoreHexGermany = match_.ScoreHexGermany;
    g.WehrmachtWeather = match_.WehrmachtWeather;
    g.UnderAttackTokens = match_.UnderAttackTokens;
    g.SelectedToken = match_.SelectedToken;
    g.SecondPlayerName = match_.SecondPlayerName;
    for (int i = 0; i < Game::HEX_MAX; ++i) {
        if (Hex* cell = g.Hexes[i]) {
            cell->Token = cells_[i].Token;
            cell->IsRegenEnable = cells_[i].IsRegenEnable;
        }
    }
    g.Influence = influence_;
    // Just the pieces recorded by the constructor are written back; the Tokens map itself is left
    // as it is, so an entry added since then stays.
    for (const PieceState& p : tokens_) {
        Token& t = *p.token;
        t.HexId = p.HexId;
        t.State = p.State;
        t.Distance = p.Distance;
        t.WasMove = p.WasMove;
        t.IsCheck = p.IsCheck;
        t.AttackDone = p.AttackDone;
        t.CheckShown = p.CheckShown;
        t.Check = p.Check;
        t.RegenHint = p.RegenHint;
    }
    // This comes last because the calls in it read the turn, the weather and the other fields
    // restored above.
    RestoreView();
}

void OrderSnapshot::RestoreView() const {
    // The screens show the restored state again; a screen that fails here is logged, as the
    // device must go on whatever a screen does.
    try {
        game_.View->ShowTurn(game_.Turn);
        game_.View->ShowWeather(game_.Weather);
        game_.View->Redraw();
        game_.ShowScores();
        // The first call that throws skips the ones after it, but the memory is already restored
        // by then.
        if (game_.Data) game_.ButtonsOnOff();
    } catch (const std::exception& e) {
        game_.LogError(e.what());
    }
}

}  // namespace talver
