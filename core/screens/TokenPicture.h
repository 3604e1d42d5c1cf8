#pragma once
// The picture of one piece on the map: where it is drawn, whether it is shown and tappable, its
// unit picture and markers as the rules' piece says, and the walk along the route of a move
// order, stepping around hexes held by other pieces. Its revision moves with everything drawn:
// the place, the picture, the markers, the tap target.

#include <functional>
#include <string>
#include <vector>

#include "core/game/Game.h"
#include "core/game/Geometry.h"
#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class FrameLoop;
class Token;

class TokenPicture : public Revisioned {
  public:
    static constexpr Color colCheckOn{0.22f, 0.94f, 0.0f, 1.0f};
    static constexpr Color colCheckOff{0.8f, 0.8f, 0.8f, 1.0f};
    static constexpr Color colCheckCenter{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float speed = 1000.0f;                       // map units per second
    static constexpr Vector3 OFF_MAP = ToVector3(Game::OFF_MAP);  // where a hidden piece stands

    // setOrientir: puts the map's orientation marker on the next waypoint of a walk.
    TokenPicture(Game& game, Token& token, FrameLoop& frames,
                 std::function<void(Vector3)> setOrientir);
    ~TokenPicture();
    TokenPicture(const TokenPicture&) = delete;
    TokenPicture& operator=(const TokenPicture&) = delete;

    Vector3 position = OFF_MAP;  // local position on the map
    bool active = false;         // visible and tappable (the piece stands on the map)
    bool colliderOn = true;      // the tap target is enabled
    std::string name;            // object name: the id in decimal
    Image image;                 // the unit picture ("{id}" or "{id}h")
    Image panMoveDone, panAttackDone, panCheck, panRegenHint;  // markers

    std::vector<Vector3> route;        // waypoints still to travel, next at the back
    std::vector<Vector3> tacticRoute;  // waypoints built for the last walk

    const Token& Piece() const { return token_; }
    // The picture and markers drawn again from the piece.
    void Refresh();
    // Stands on the piece's hex (or off the map) at once.
    void Place();
    // Walks from fromHex along the first routeLength hexes of route to the piece's hex.
    void Walk(int fromHex, const std::vector<int>& route, int routeLength);
    // Everything drawn again from the piece; a walk to the piece's hex goes on.
    void Redraw();
    void SetBoxCollider(bool isOn);
    // Whether the piece is walking a route.
    bool IsMoving() const { return !route.empty(); }
    // The hex under the picture; -1 when it is not shown.
    int ShownHex() const;

    // A tap on the picture: a shown, tappable ground piece hands it to the rules.
    void OnTap();
    // One frame of the walk along the route.
    void Update(float dt);

  private:
    // Fills tacticRoute with the waypoints from hex h0 along the route, passing own pieces.
    void BuildWaypoints(int h0, const std::vector<int>& hexes, int routeLength);

    Game& game_;
    Token& token_;
    FrameLoop& frames_;
    std::function<void(Vector3)> setOrientir_;
    Vector3 walkTarget_{};  // the last waypoint of the walk
};

}  // namespace talver
