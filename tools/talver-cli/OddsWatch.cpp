/*
 * Rebuilds the odds line on each call and hands it out only when its text differs from the one
 * last returned.
 */
#include "tools/talver-cli/OddsWatch.h"

#include "core/game/BattleOdds.h"
#include "core/game/Game.h"

namespace talver::cli {

std::optional<std::string> OddsWatch::Next(Game& game) {
    const std::optional<BattleSituation> situation = BattleOdds::Read(game);
    if (!situation) {
        // Forgotten, so that the same odds are given again when a battle is prepared anew.
        last_.clear();
        return std::nullopt;
    }
    std::string line = BattleOdds::Line(*situation, BattleOdds::Count(*situation));
    if (line == last_) return std::nullopt;
    last_ = line;
    return line;
}

}  // namespace talver::cli
