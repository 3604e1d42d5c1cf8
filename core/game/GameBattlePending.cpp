// The battle itself is not resolved yet: the go button reports it and ends the attack.
#include "core/game/Game.h"

namespace talver {

void Game::PrepareBattle() {
    LogError("Бой пока не рассчитывается.");
    CancelBattleOnAggressor();
}

void Game::Battle(const std::vector<int>&, const std::vector<int>&, const std::vector<int>&,
                  const std::vector<int>&) {
    LogError("Бой пока не рассчитывается.");
}

}  // namespace talver
