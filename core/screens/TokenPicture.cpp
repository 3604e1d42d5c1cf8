/*
 * Draws one token and animates its moves. Refresh copies the token's state into the image and
 * markers, Place puts the picture at the token's spot at once, and Walk turns a list of hexes into
 * waypoints that Update follows frame by frame. A non-empty route means a walk is under way; Place
 * drops it, and reaching its end reports MoveDone to the token. The frame callback is registered
 * under this object, so cancelling by owner ends the walk.
 */
#include "core/screens/TokenPicture.h"

#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/platform/FrameLoop.h"

namespace talver {

namespace {

std::string PictureName(int id, TokenState state) {
    // Token 12 gives "12" when Strong and "12h" in any other state.
    return state == TokenState::Strong ? std::to_string(id) : std::to_string(id) + "h";
}

Color CheckColor(Token::CheckMark mark) {
    switch (mark) {
        case Token::CheckMark::On:
            return TokenPicture::colCheckOn;
        case Token::CheckMark::Off:
            return TokenPicture::colCheckOff;
        case Token::CheckMark::Centre:
            return TokenPicture::colCheckCenter;
        case Token::CheckMark::Unset:
            break;
    }
    return Color{};
}

}  // namespace

TokenPicture::TokenPicture(Game& game, Token& token, FrameLoop& frames,
                           std::function<void(Vector3)> setOrientir)
    : game_(game), token_(token), frames_(frames), setOrientir_(std::move(setOrientir)) {
    Set(image.shown, true);
    name = std::to_string(token.Id);
    Place();
    Refresh();
}

TokenPicture::~TokenPicture() {
    // The frame callback captures this picture and must not outlive it.
    frames_.CancelAll(this);
}

void TokenPicture::Refresh() {
    Set(image.sprite, PictureName(token_.Id, token_.State));
    Set(panMoveDone.shown, !token_.IsAvia && token_.WasMove);
    Set(panAttackDone.shown, token_.AttackDone);
    Set(panCheck.shown, token_.CheckShown);
    Set(panCheck.color, CheckColor(token_.Check));
    Set(panRegenHint.shown, token_.RegenHint);
}

void TokenPicture::Place() {
    // Ends a running walk without calling MoveDone; otherwise the next frame would pull the
    // picture away again.
    route.clear();
    frames_.CancelAll(this);
    const bool onMap = Functions::IsHex(token_.HexId);
    Set(active, onMap);
    Set(position, ToVector3(Game::PixelOf(token_)));
}

void TokenPicture::Walk(int fromHex, const std::vector<int>& hexes, int routeLength) {
    try {
        BuildWaypoints(fromHex, hexes, routeLength);
    } catch (const RulesError& e) {
        // A route that is not a chain of neighbours: put the piece straight on its target.
        game_.LogError(e.what());
        tacticRoute.assign(1, ToVector3(Functions::HexToPixel(token_.HexId)));
    }
    // Stored in reverse so that Update can take the next waypoint from the back: A, B, C becomes
    // C, B, A.
    route.assign(tacticRoute.rbegin(), tacticRoute.rend());
    walkTarget_ = tacticRoute.empty() ? position : tacticRoute.back();
    Set(active, true);
    frames_.CancelAll(this);
    frames_.OnFrame(this, [this](float dt) { Update(dt); });
}

void TokenPicture::Redraw() {
    Refresh();
    // A walk goes on only if it ends at the hex the token now holds. Exact comparison works
    // because the last waypoint is a hex centre from the same HexToPixel. If the rules have moved
    // the token elsewhere, Place ends the walk.
    const bool walksHome = IsMoving() && Functions::IsHex(token_.HexId) &&
                           walkTarget_ == ToVector3(Functions::HexToPixel(token_.HexId));
    if (!walksHome) Place();
}

void TokenPicture::SetBoxCollider(bool isOn) {
    if (active) Set(colliderOn, isOn);
}

int TokenPicture::ShownHex() const {
    // During a walk this is the hex being crossed, which can differ from the token's HexId.
    return active ? Functions::PixelToHex(position) : -1;
}

void TokenPicture::BuildWaypoints(int h0, const std::vector<int>& hexes, int routeLength) {
    tacticRoute.clear();
    int prev = h0;
    // Holds the turn value b of the last detour, or 0 after a hex centre; it tells on which side
    // the picture is when it comes to the next occupied hex.
    int a = 0;
    for (int i = 0; i < routeLength; ++i) {
        const int h = hexes[i];
        if (!Functions::IsHex(h))
            throw RulesError("Неправильный вектор перемещения из " + std::to_string(prev) + " в " +
                             std::to_string(h));
        const Vector2 c = Functions::HexToPixel(h);
        const Direct d = Token::GetAbsVector(prev, h);
        const int occupant = game_.Hexes[h]->Token;
        // A hex that is free, held by this token or last in the route is entered at its centre.
        // Taking the last one here also keeps hexes[i + 1] below within routeLength.
        if (occupant == 0 || occupant == token_.Id || i + 1 >= routeLength) {
            tacticRoute.push_back(ToVector3(c));
            a = 0;
        } else {
            const int b = static_cast<int>(Token::GetRelVector(h, hexes[i + 1], d));
            auto add = [&](Vector2 p) { tacticRoute.push_back(ToVector3(p)); };
            if (a == 0) {
                if (b == 1)
                    add(Functions::GetRM(c, d));
                else
                    add(Functions::GetLM(c, d));
                a = b == 1 ? 1 : b;
            } else if (a == 1) {
                // After a detour with a = 1, b = -1 changes sides through RN, LN and LM, while b =
                // 1 stays on its side with RN and RM. The next branch mirrors this.
                if (b == -1) {
                    add(Functions::GetRN(c, d));
                    add(Functions::GetLN(c, d));
                    add(Functions::GetLM(c, d));
                } else {
                    add(Functions::GetRN(c, d));
                    add(Functions::GetRM(c, d));
                }
                a = b;
            } else {
                if (b == 1) {
                    add(Functions::GetLN(c, d));
                    add(Functions::GetRN(c, d));
                    add(Functions::GetRM(c, d));
                } else {
                    add(Functions::GetLN(c, d));
                    add(Functions::GetLM(c, d));
                }
                a = b;
            }
        }
        prev = h;
    }
}

void TokenPicture::OnTap() {
    if (token_.IsAvia || !active || !colliderOn) return;
    token_.OnTap(IsMoving());
}

void TokenPicture::Update(float dt) {
    if (route.empty()) {
        frames_.CancelAll(this);
        return;
    }
    const Vector3 target = route.back();
    if (setOrientir_) setOrientir_(target);
    // Within 0.1 units the waypoint counts as reached. Farther off, a frame of 0.02 s allows a
    // step of 1000 * 0.02 = 20 units.
    if (talver::Distance(position, target) > 0.1f) {
        Set(position, MoveTowards(position, target, speed * dt));
        return;
    }
    route.pop_back();
    if (route.empty()) {
        // The route is empty and the callback cancelled before MoveDone, so the rules find the
        // piece at rest, and a walk started from there keeps its own callback.
        frames_.CancelAll(this);
        token_.MoveDone();
    }
}

}  // namespace talver
