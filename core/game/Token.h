#pragma once
// One unit of a match as the rules hold it: its hex, its state, its per-phase movement state
// (allowance, moved flag, check mark) and its markers. Its picture on the map belongs to the
// screens, which the rules tell of every change through the view.

#include <optional>
#include <string>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"

namespace talver {

class Game;

class Token {
  public:
    // On which side of an occupied hex a moving piece passes.
    enum class Offset : int { left = -1, center = 0, right = 1 };
    // The check mark's colour: not set yet, on, off, or the first piece of the battle area.
    enum class CheckMark { Unset, On, Off, Centre };

    explicit Token(Game& game) : game_(game) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    int Id = 0;
    bool IsRKKA = true;
    ForceType Type = ForceType::A;
    bool IsAvia = false;
    int distance = 0;                       // base allowance, the scenario's dist
    int Distance = 0;                       // allowance for the current phase
    bool WasMove = false;                   // moved this phase (set when its walk is over)
    bool IsCheck = true;                    // check mark on: takes part in the battle
    int HexId = -1;                         // the hex it stands on or walks to; -1 off the map
    TokenState State = TokenState::Strong;  // the state it shows
    bool AttackDone = false;                // the attack-done marker
    bool CheckShown = false;                // the check mark is shown
    CheckMark Check = CheckMark::Unset;     // the check mark's colour
    bool RegenHint = false;                 // the replacement hint marker
    talver::Side Side() const { return IsRKKA ? Side::RKKA : Side::Germany; }
    bool IsVisibleCheck() const { return CheckShown; }

    void Set(int id, std::optional<int> hex, int dist, ForceType ft, TokenState state, bool wasMove,
             bool wasAttack);
    void SetOnBeginStep(bool wasMove, bool wasAttack, talver::Weather weather);
    // The move order: the piece stands on hexId at once for the rules; the view walks it there.
    void MoveToken(int hexId, const std::vector<int>& route, int routeLength);
    // Puts the piece on a hex (or off the map for -1) at once.
    void VisualSetInHex(int hex);
    // The state it shows; an Empty piece leaves the map.
    void SetVisualState(TokenState state);
    void SetCheck(bool isOn, bool isCenter);
    void ShowCheck(bool isShow);
    void SetPanAttack(bool isOn);
    void SetRegenHint(bool isOn);
    void SetFlagWasMove();
    // The walk ordered by MoveToken is over (the view calls it).
    void MoveDone();
    void ExtraMove();

    // Direction between neighbouring hexes; throws RulesError otherwise.
    static Direct GetAbsVector(int firstPoint, int secondPoint);
    static Offset GetRelVector(int firstPoint, int secondPoint, Direct direct);

    // A tap on the piece, forwarded to the rules by phase; isWalking: its picture still walks
    // the route of its move order.
    void OnTap(bool isWalking);

  private:
    // Tells the view that the state or the markers changed.
    void Changed();

    Game& game_;
};

}  // namespace talver
