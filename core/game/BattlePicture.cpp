#include "core/game/BattlePicture.h"

#include "core/game/Hex.h"
#include "core/game/Token.h"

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
    for (const auto& [id, token] : game.Tokens) {
        if (token == nullptr) continue;
        tokens_.push_back({token, token->position, token->active, token->colliderOn, token->image,
                           token->panMoveDone, token->panAttackDone, token->panCheck,
                           token->panRegenHint, token->Distance, token->WasMove, token->IsCheck,
                           token->route, token->tacticRoute});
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
    for (const TokenPicture& p : tokens_) {
        Token& t = *p.token;
        t.position = p.position;
        t.active = p.active;
        t.colliderOn = p.colliderOn;
        t.image = p.image;
        t.panMoveDone = p.panMoveDone;
        t.panAttackDone = p.panAttackDone;
        t.panCheck = p.panCheck;
        t.panRegenHint = p.panRegenHint;
        t.Distance = p.Distance;
        t.WasMove = p.WasMove;
        t.IsCheck = p.IsCheck;
        t.route = p.route;
        t.tacticRoute = p.tacticRoute;
    }
}

}  // namespace talver
