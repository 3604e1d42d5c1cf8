#pragma once
// The picture of one unit on the map: its per-phase movement state (allowance, moved flag,
// check mark), its markers, and the animation of a move along a route, stepping around hexes
// held by other pieces.

#include <optional>
#include <string>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/ui/Widgets.h"

namespace talver {

class Game;

class Token {
  public:
    // On which side of an occupied hex a moving piece passes.
    enum class Offset : int { left = -1, center = 0, right = 1 };

    static constexpr Color colCheckOn{0.22f, 0.94f, 0.0f, 1.0f};
    static constexpr Color colCheckOff{0.8f, 0.8f, 0.8f, 1.0f};
    static constexpr Color colCheckCenter{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float speed = 1000.0f;  // map units per second
    static constexpr Vector3 OFF_MAP{-100.0f, -100.0f, 0.0f};

    explicit Token(Game& game) : game_(game) {}
    ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    int Id = 0;
    bool IsRKKA = true;
    ForceType Type = ForceType::A;
    bool IsAvia = false;
    int distance = 0;      // base allowance, the scenario's dist
    int Distance = 0;      // allowance for the current phase
    bool WasMove = false;  // moved this phase
    bool IsCheck = true;   // check mark on: takes part in the battle
    talver::Side Side() const { return IsRKKA ? Side::RKKA : Side::Germany; }
    bool IsVisibleCheck() const { return panCheck.shown; }

    // Layout parts.
    Vector3 position = OFF_MAP;  // local position on the map
    bool active = false;         // visible and tappable (the piece stands on the map)
    bool colliderOn = true;      // the tap target is enabled
    std::string name;            // object name: the id in decimal
    Image image;                 // the unit picture ("{id}" or "{id}h")
    Image panMoveDone, panAttackDone, panCheck, panRegenHint;  // markers

    std::vector<Vector3> route;        // waypoints still to travel, next at the back
    std::vector<Vector3> tacticRoute;  // waypoints being built by MoveToken

    void Set(int id, std::optional<int> hex, int dist, ForceType ft, TokenState state, bool wasMove,
             bool wasAttack);
    void SetOnBeginStep(bool wasMove, bool wasAttack, talver::Weather weather);
    void MoveToken(int hexId, const std::vector<int>& route, int routeLength);
    void VisualSetInHex(int hex);
    void SetVisualState(TokenState state);
    void SetCheck(bool isOn, bool isCenter);
    void ShowCheck(bool isShow);
    void SetPanAttack(bool isOn);
    void SetRegenHint(bool isOn);
    void SetFlagWasMove();
    void MoveDone();
    void ExtraMove();
    void SetBoxCollider(bool isOn);
    // Whether the piece is walking a route.
    bool IsMoving() const { return !route.empty(); }

    // Direction between neighbouring hexes; throws RulesError otherwise.
    static Direct GetAbsVector(int firstPoint, int secondPoint);
    static Offset GetRelVector(int firstPoint, int secondPoint, Direct direct);

    // A tap on the piece, forwarded to the rules by phase.
    void OnTap();
    // One frame of the walk along the route.
    void Update(float dt);

  private:
    // Fills tacticRoute with the waypoints from hex h0 along the route, passing own pieces.
    void BuildWaypoints(int h0, const std::vector<int>& hexes, int routeLength);

    Game& game_;
};

}  // namespace talver
