#pragma once
// What a battle may change in the controller's picture of the match, taken before the battle and
// put back when the battle fails part-way: the occupant of every cell, the zone of control, the
// four scores and the whole per-phase state of every piece (picture, place, markers, allowance).
// Together with a rollback of the battle's transaction it leaves the device as if the battle
// had never been started.

#include <array>
#include <vector>

#include "core/game/Game.h"
#include "core/game/Geometry.h"
#include "core/ui/Widgets.h"

namespace talver {

class BattlePicture {
  public:
    // Takes the picture of game now.
    explicit BattlePicture(Game& game);

    // Puts the picture taken back into the game (no piece is logged as moved).
    void Restore() const;

  private:
    // The state of one piece that the rules change during a battle.
    struct TokenPicture {
        Token* token = nullptr;  // the piece (owned by the main screen)
        Vector3 position{};      // local position on the map
        bool active = false;     // shown on the map
        bool colliderOn = true;  // tap target enabled
        Image image, panMoveDone, panAttackDone, panCheck, panRegenHint;
        int Distance = 0;      // allowance for the phase
        bool WasMove = false;  // moved this phase
        bool IsCheck = true;   // check mark on
        std::vector<Vector3> route, tacticRoute;
    };

    Game& game_;
    std::array<int, Game::HEX_MAX> hexTokens_{};  // Hexes[i]->Token (0 for a missing cell)
    std::array<bool, Game::HEX_MAX> influence_{};
    int scoreRKKA_ = 0, scoreGermany_ = 0, scoreHexRKKA_ = 0, scoreHexGermany_ = 0;
    std::vector<TokenPicture> tokens_;
};

}  // namespace talver
