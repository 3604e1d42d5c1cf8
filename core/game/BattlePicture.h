#pragma once
// What a battle may change in the controller's state of the match, taken before the battle and
// put back when the battle fails part-way: the occupant of every cell, the zone of control, the
// four scores and the whole per-phase state of every piece (hex, state, markers, allowance).
// Together with a rollback of the battle's transaction it leaves the device as if the battle
// had never been started; the view then draws the map again from that state.

#include <array>
#include <vector>

#include "core/game/Game.h"
#include "core/game/Token.h"

namespace talver {

class BattlePicture {
  public:
    // Takes the state of game now.
    explicit BattlePicture(Game& game);

    // Puts the state taken back into the game (no piece is logged as moved) and has the view
    // draw it.
    void Restore() const;

  private:
    // The state of one piece that the rules change during a battle.
    struct PieceState {
        Token* token = nullptr;
        int HexId = -1;
        TokenState State = TokenState::Strong;
        int Distance = 0;
        bool WasMove = false;
        bool IsCheck = true;
        bool AttackDone = false;
        bool CheckShown = false;
        Token::CheckMark Check = Token::CheckMark::Unset;
        bool RegenHint = false;
    };

    Game& game_;
    std::array<int, Game::HEX_MAX> hexTokens_{};  // Hexes[i]->Token (0 for a missing cell)
    std::array<bool, Game::HEX_MAX> influence_{};
    int scoreRKKA_ = 0, scoreGermany_ = 0, scoreHexRKKA_ = 0, scoreHexGermany_ = 0;
    std::vector<PieceState> tokens_;
};

}  // namespace talver
