#pragma once
// A finished match as the saved-games list shows it, read from its match file: the date, the
// opponent, the side played, both totals as the end of the match reported them, and whether it
// was the short game (ended after turn 5). A file is finished when its order log ends with the
// end's row (OrderLog::END).

#include <optional>
#include <string>

namespace talver {

struct FinishedMatch {
    std::string opponent;  // the other player's name
    bool isRKKA = true;    // this device's player commanded the Red Army
    int totalRKKA = 0;     // glory and honour as the final dialog reported them
    int totalGermany = 0;
    bool isShortGame = false;

    // The finished match of the host's file at `path`; nullopt for a match not finished, or a
    // file that cannot be read as a match.
    static std::optional<FinishedMatch> Read(const std::string& path);
};

}  // namespace talver
