/*
 * Copies the state a battle may change when it is constructed, and writes it back in Restore. It
 * keeps a reference to the game and plain pointers to its pieces, so both must still exist when
 * Restore runs.
 */
#include "core/game/BattlePicture.h"

#include "core/game/Hex.h"

namespace talver {

BattlePicture::BattlePicture(Game& game) : game_(game) {
    for (int i = 0; i < Game::HEX_MAX; ++i) {
        hexTokens_[i] = game.Hexes[i] != nullptr ? game.Hexes[i]->Token : 0;
    }
    influence_ = game.Influence;
    scoreRKKA_ = game.ScoreRKKA;
    scoreGermany_ = game.ScoreGermany;
    scoreHexRKKA_ = game.ScoreHexRKKA;
    scoreHexGermany_ = game.ScoreHexGermany;
    tokens_.reserve(game.Tokens.size());
    for (const auto& [id, t] : game.Tokens) {
        // Empty entries are left out, so Restore can use each stored pointer without a test.
        if (t == nullptr) continue;
        // The values must follow the field order of PieceState: two swapped bools would still
        // compile.
        tokens_.push_back({t, t->HexId, t->State, t->Distance, t->WasMove, t->IsCheck,
                           t->AttackDone, t->CheckShown, t->Check, t->RegenHint});
    }
}

void BattlePicture::Restore() const {
    for (int i = 0; i < Game::HEX_MAX; ++i) {
        if (game_.Hexes[i] != nullptr) game_.Hexes[i]->Token = hexTokens_[i];
    }
    game_.Influence = influence_;
    game_.ScoreRKKA = scoreRKKA_;
    game_.ScoreGermany = scoreGermany_;
    game_.ScoreHexRKKA = scoreHexRKKA_;
    game_.ScoreHexGermany = scoreHexGermany_;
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
    // Redraws last, once all the state is back; a game without a view is fine.
    if (game_.View != nullptr) game_.View->Redraw();
}

}  // namespace talver
