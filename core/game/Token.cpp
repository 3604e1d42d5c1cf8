#include "core/game/Token.h"

#include <algorithm>

#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"
#include "core/platform/FrameLoop.h"
#include "core/screens/ScreenMain.h"

namespace talver {

namespace {

bool IsAviaType(ForceType ft) {
    return ft == ForceType::B || ft == ForceType::F || ft == ForceType::S;
}

std::string PictureName(int id, TokenState state) {
    return state == TokenState::Strong ? std::to_string(id) : std::to_string(id) + "h";
}

}  // namespace

Token::~Token() {
    game_.Platform().Frames.CancelAll(this);
}

void Token::Set(int id, std::optional<int> hex, int dist, ForceType ft, TokenState state,
                bool wasMove, bool wasAttack) {
    Type = ft;
    IsRKKA = id < 200;
    distance = dist;
    Id = id;
    IsAvia = IsAviaType(ft);
    image.sprite = PictureName(id, state);
    image.shown = true;
    name = std::to_string(id);
    const bool onMap = hex.has_value() && Functions::IsHex(*hex);
    position = onMap ? ToVector3(Functions::HexToPixel(*hex)) : OFF_MAP;
    active = onMap;
    route.clear();
    game_.Platform().Frames.CancelAll(this);
    if (!IsAvia) panRegenHint.shown = false;
    SetOnBeginStep(wasMove, wasAttack, Weather::Snow);
}

void Token::SetOnBeginStep(bool wasMove, bool wasAttack, talver::Weather weather) {
    IsCheck = true;
    WasMove = wasMove;
    Distance = distance;
    const bool groundMover = Type == ForceType::C || Type == ForceType::I || Type == ForceType::T;
    if ((weather == Weather::Snow && Type == ForceType::A) ||
        (groundMover && (weather == Weather::Snow || weather == Weather::Cold))) {
        Distance -= 1;
    }
    if (IsAvia) return;
    panMoveDone.shown = WasMove;
    panAttackDone.shown = wasAttack;
    panCheck.shown = false;
}

void Token::VisualSetInHex(int hex) {
    game_.HostLog("Мгновенное перемещение фишки " + std::to_string(Id) + " в гекс " +
                  std::to_string(hex) + ".");
    route.clear();
    game_.Platform().Frames.CancelAll(this);
    active = Functions::IsHex(hex);
    position = active ? ToVector3(Functions::HexToPixel(hex)) : OFF_MAP;
}

void Token::SetVisualState(TokenState state) {
    image.sprite = PictureName(Id, state);
    if (state == TokenState::Empty) VisualSetInHex(-1);
}

void Token::SetCheck(bool isOn, bool isCenter) {
    if (IsAvia) return;
    IsCheck = isOn;
    panCheck.color = isCenter ? colCheckCenter : (isOn ? colCheckOn : colCheckOff);
}

void Token::ShowCheck(bool isShow) {
    if (IsAvia) return;
    panCheck.shown = isShow;
}

void Token::SetPanAttack(bool isOn) {
    panAttackDone.shown = isOn;
}

void Token::SetRegenHint(bool isOn) {
    panRegenHint.shown = isOn;
}

void Token::SetFlagWasMove() {
    WasMove = true;
    if (!IsAvia) panMoveDone.shown = true;
}

void Token::MoveDone() {
    SetFlagWasMove();
}

void Token::ExtraMove() {
    game_.HostLog("Фишка " + std::to_string(Id) + " получает доп. ход движения.");
    WasMove = false;
    Distance = 1;
    panMoveDone.shown = false;
}

void Token::SetBoxCollider(bool isOn) {
    if (active) colliderOn = isOn;
}

Direct Token::GetAbsVector(int firstPoint, int secondPoint) {
    switch (secondPoint - firstPoint) {
        case 1:
            return Direct::E;
        case 16:
            return Direct::SE;
        case 15:
            return Direct::SW;
        case -1:
            return Direct::W;
        case -16:
            return Direct::NW;
        case -15:
            return Direct::NE;
        default:
            break;
    }
    throw RulesError("Неправильный вектор перемещения из " + std::to_string(firstPoint) + " в " +
                     std::to_string(secondPoint));
}

Token::Offset Token::GetRelVector(int firstPoint, int secondPoint, Direct direct) {
    int r = static_cast<int>(GetAbsVector(firstPoint, secondPoint)) - static_cast<int>(direct);
    if (r == 5) r = -1;
    if (r == -5) r = 1;
    if (r >= -1 && r <= 1) return static_cast<Offset>(r);
    throw RulesError("Перемещение производится не в соседнем направлении с " +
                     std::to_string(firstPoint) + " в " + std::to_string(secondPoint) +
                     " при векторе " + std::string(Name(direct)));
}

void Token::MoveToken(int hexId, const std::vector<int>& routeIn, int routeLength) {
    routeLength = std::clamp(routeLength, 0, static_cast<int>(routeIn.size()));
    const int h0 = game_.HexOf(*this);
    if (Functions::IsHex(h0) && game_.Hexes[h0]->Token == Id) game_.Hexes[h0]->Token = 0;
    if (Functions::IsHex(hexId)) game_.Hexes[hexId]->Token = Id;
    game_.SetTokenPosition(Id, hexId);

    switch (Type) {
        case ForceType::A:
            game_.View->PlaySound(SoundEvents::MoveA);
            break;
        case ForceType::C:
            game_.View->PlaySound(SoundEvents::MoveC);
            break;
        case ForceType::I:
            game_.View->PlaySound(SoundEvents::MoveI);
            break;
        default:
            game_.View->PlaySound(SoundEvents::MoveT);
            break;
    }

    try {
        BuildWaypoints(h0, routeIn, routeLength);
    } catch (const RulesError& e) {
        // A route that is not a chain of neighbours: put the piece straight on its target.
        game_.LogError(e.what());
        tacticRoute.assign(1, ToVector3(Functions::HexToPixel(hexId)));
    }
    route.assign(tacticRoute.rbegin(), tacticRoute.rend());
    active = true;
    game_.Platform().Frames.CancelAll(this);
    game_.Platform().Frames.OnFrame(this, [this](float dt) { Update(dt); });
}

void Token::BuildWaypoints(int h0, const std::vector<int>& hexes, int routeLength) {
    tacticRoute.clear();
    int prev = h0;
    int a = 0;
    for (int i = 0; i < routeLength; ++i) {
        const int h = hexes[i];
        if (!Functions::IsHex(h))
            throw RulesError("Неправильный вектор перемещения из " + std::to_string(prev) + " в " +
                             std::to_string(h));
        const Vector2 c = Functions::HexToPixel(h);
        const Direct d = GetAbsVector(prev, h);
        const int occupant = game_.Hexes[h]->Token;
        if (occupant == 0 || occupant == Id || i + 1 >= routeLength) {
            tacticRoute.push_back(ToVector3(c));
            a = 0;
        } else {
            const int b = static_cast<int>(GetRelVector(h, hexes[i + 1], d));
            auto add = [&](Vector2 p) { tacticRoute.push_back(ToVector3(p)); };
            if (a == 0) {
                if (b == 1)
                    add(Functions::GetRM(c, d));
                else
                    add(Functions::GetLM(c, d));
                a = b == 1 ? 1 : b;
            } else if (a == 1) {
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

void Token::OnTap() {
    if (IsAvia || !active || !colliderOn) return;
    switch (game_.Phase) {
        case Phases::PrepareDefender:
        case Phases::PrepareAggressor:
            game_.SelectForBattle(*this);
            break;
        case Phases::Regen:
            game_.SelectForRegen(*this);
            break;
        case Phases::Movement:
            game_.SelectForMovement(*this, WasMove);
            break;
    }
}

void Token::Update(float dt) {
    if (route.empty()) {
        game_.Platform().Frames.CancelAll(this);
        return;
    }
    const Vector3 target = route.back();
    game_.ScreenMain->Orientir() = target;
    if (talver::Distance(position, target) > 0.1f) {
        position = MoveTowards(position, target, speed * dt);
        return;
    }
    route.pop_back();
    if (route.empty()) {
        game_.Platform().Frames.CancelAll(this);
        MoveDone();
    }
}

}  // namespace talver
