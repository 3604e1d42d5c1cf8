#pragma once
// The built-in winter scenario: the map's 372 hexes and the 89 pieces, as a new game stores them.

#include <optional>
#include <span>
#include <vector>

#include "core/data/ComonTypes.h"

namespace talver {

// One hex of the scenario map.
struct ScenarioHex {
    int id = 0;
    bool is_road = false;              // movement along roads
    FortTypes fort = FortTypes::None;  // terrain protection
    Side reinforcement = Side::None;   // whose reserve pieces may enter here
    int honor = 0;                     // honour counted for the owner
    Side owner = Side::None;           // who holds the hex at the start
};

// One piece of the scenario. An empty optional is NULL in the file.
struct ScenarioToken {
    int id;
    Side side;
    ForceType type;
    int dist;                           // movement allowance in hexes
    int is_6;                           // 1: enters at the start of turn 6
    int force;                          // combat strength at full strength
    int force_min;                      // combat strength when reduced
    std::optional<int> force_b;         // strike strength at full strength
    std::optional<int> force_b_min;     // strike strength when reduced
    int star;                           // value of the piece
    std::optional<int> start_position;  // starting (or turn-6 entry) hex
    std::optional<int> position;        // hex at the start; empty when off the map
    const char* info;                   // unit designation; nullptr for NULL
};

class Scenario {
  public:
    static constexpr int HEX_COUNT = 372;

    // Every hex in id order, 0 ... 371.
    static std::vector<ScenarioHex> Hexes();
    // Every piece in id order.
    static std::span<const ScenarioToken> Tokens();
};

}  // namespace talver
