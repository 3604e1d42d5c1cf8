#pragma once
// The fields of the controller that belong to one device, not to the match both devices share:
// its player and their opponent, the file it keeps the match in, and the state of its player's
// gestures (selection, route search, attack targets, fixed dice) and of the order it applies.
// Game derives from it, so that they read as the controller's own (game.MyName) while one
// declaration tells them apart from the match state.

#include <array>
#include <string>
#include <vector>

#include "core/game/Functions.h"

namespace talver {

class OrderScope;
class Token;

struct GameLocal {
    bool IsRKKA_OnPC = true;                           // this device's player commands the Red Army
    std::string MyName;                                // this player's name
    std::string SecondPlayerName;                      // the opponent's name
    std::string DBPath;                                // the data folder followed by "/"
    std::string FullDBName;                            // full path of the open database file
    Token* SelectedToken = nullptr;                    // selected for movement or replacement
    std::array<bool, Functions::HEX_MAX> Influence{};  // opponent's zone of control
    std::vector<int> SpotHexes;                        // path stack of the route search
    std::vector<int> UnderAttackTokens;                // opponent's pieces attackable now
    std::vector<int> FixedDice;       // dice for the next battle issued here (tests, scripts)
    OrderScope* OpenOrder = nullptr;  // the scope of the order being applied, if any
};

}  // namespace talver
