#pragma once
// A fast in-memory copy of the match as one device holds it: the pieces with their hexes,
// states and marks, the hexes with their roads, honour and owners, and the glory scores. It
// answers the questions a player asks while planning (where can this piece go, what would the
// hex scores be after these moves, where could the other side go next) many times a second,
// with the rules' own route search and ownership rule, and never touches the match file.
//
// Battles are not resolved here: the model is built afresh from the device after each one.

#include <array>
#include <cstdint>
#include <vector>

#include "core/data/ComonTypes.h"

namespace talver {

class Game;

struct ModelPiece {
    int id = 0;
    Side side = Side::None;
    ForceType type = ForceType::A;
    TokenState state = TokenState::Strong;
    int hex = -1;        // -1 off the map
    int allowance = 0;   // movement allowance of the current phase
    bool moved = false;  // moved in this phase
    bool attacked = false;
    bool defended = false;
    bool avia = false;
    int force = 0;      // ground strength at full strength
    int forceHalf = 0;  // ground strength when damaged
    int star = 0;
    bool OnMap() const { return hex >= 0 && !avia && state != TokenState::Empty; }
    int Strength() const { return state == TokenState::Strong ? force : forceHalf; }
};

class ForwardModel {
  public:
    static constexpr int HEX_COUNT = 372;
    static constexpr int ROUTE_CAPACITY = 10;

    // The match as `game` (this device) holds it now.
    static ForwardModel Of(Game& game);

    // The free hexes a piece of `id` can be ordered to, as the rules light them: the route search
    // of the movement phase from its hex with its allowance, stopped by the other side's zone of
    // control, a route recorded only when it fits the route's capacity.
    std::vector<int> Reachable(int id) const;
    // The move order: the piece stands on hex, has moved, and its side owns the hex.
    void Move(int id, int hex);
    // Sum of the honour of the hexes a side owns.
    int HexScore(Side side) const;
    // Glory points plus hex score: what the score table reports for the side.
    int Total(Side side) const { return Glory(side) + HexScore(side); }
    int Glory(Side side) const { return side == Side::RKKA ? gloryRKKA : gloryGermany; }
    // Whether a hex lies in the zone of control of the side's opponent.
    bool InfluenceAgainst(Side side, int hex) const;

    const ModelPiece* Piece(int id) const;
    ModelPiece* Piece(int id);

    std::vector<ModelPiece> pieces;
    std::array<int, HEX_COUNT> occupant{};  // ground piece on a hex, 0 none
    std::array<Side, HEX_COUNT> owner{};
    std::array<int, HEX_COUNT> honour{};
    std::array<bool, HEX_COUNT> road{};
    std::array<FortTypes, HEX_COUNT> fort{};
    int gloryRKKA = 0, gloryGermany = 0;
    int turn = 1;
    Weather weather = Weather::Snow;
    // The zone of control this device's rules stop its own pieces with: built when a phase
    // begins and when a piece is destroyed, so a retreat in battle leaves it as it was.
    Side zoneSide = Side::None;
    std::array<bool, HEX_COUNT> zone{};

  private:
    std::array<bool, HEX_COUNT> InfluenceOf(Side mover) const;
};

}  // namespace talver
