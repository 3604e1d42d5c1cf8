/*
 * Changes one piece's state and reports it: the setters alter the fields first and then notify the
 * view, which therefore sees finished values. Set fills a piece, SetOnBeginStep renews its
 * allowance and flags, and MoveToken updates the board records at once while the view still has
 * the walk to show; MoveDone marks the piece as moved afterwards. Taps travel the other way, from
 * OnTap to the game's selection method for the current phase. The two static direction helpers
 * work from hex numbers alone.
 */
#include "core/game/Token.h"

#include <algorithm>

#include "core/game/Functions.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"

namespace talver {

namespace {

bool IsAviaType(ForceType ft) {
    return ft == ForceType::B || ft == ForceType::F || ft == ForceType::S;
}

}  // namespace

void Token::Changed() {
    game_.View->PieceChanged(*this);
}

void Token::Set(int id, std::optional<int> hex, int dist, ForceType ft, TokenState state,
                bool wasMove, bool wasAttack) {
    Type = ft;
    IsRKKA = SideOfPiece(id) == Side::RKKA;
    distance = dist;
    Id = id;
    IsAvia = IsAviaType(ft);
    State = state;
    // A missing or invalid hex becomes -1, so later code needs to test for one off-map value only.
    HexId = hex.has_value() && Functions::IsHex(*hex) ? *hex : -1;
    if (!IsAvia) RegenHint = false;
    SetOnBeginStep(wasMove, wasAttack, Weather::Snow);
}

void Token::SetOnBeginStep(bool wasMove, bool wasAttack, talver::Weather weather) {
    IsCheck = true;
    WasMove = wasMove;
    // Restarting from the base allowance keeps penalties and ExtraMove from adding up between
    // calls.
    Distance = distance;
    const bool groundMover = Type == ForceType::C || Type == ForceType::I || Type == ForceType::T;
    if ((weather == Weather::Snow && Type == ForceType::A) ||
        (groundMover && (weather == Weather::Snow || weather == Weather::Cold))) {
        Distance -= 1;
    }
    if (!IsAvia) {
        AttackDone = wasAttack;
        CheckShown = false;
    }
    Changed();
}

// Unlike MoveToken, this leaves the Hexes occupancy and the game's stored position as they are.
void Token::VisualSetInHex(int hex) {
    game_.HostLog("Мгновенное перемещение фишки " + std::to_string(Id) + " в гекс " +
                  std::to_string(hex) + ".");
    HexId = Functions::IsHex(hex) ? hex : -1;
    game_.View->PiecePlaced(*this);
}

void Token::SetVisualState(TokenState state) {
    State = state;
    Changed();
    if (state == TokenState::Empty) VisualSetInHex(-1);
}

void Token::SetCheck(bool isOn, bool isCenter) {
    if (IsAvia) return;
    IsCheck = isOn;
    // The centre mark wins over isOn, so SetCheck(false, true) shows Centre while IsCheck is
    // false.
    Check = isCenter ? CheckMark::Centre : (isOn ? CheckMark::On : CheckMark::Off);
    Changed();
}

void Token::ShowCheck(bool isShow) {
    if (IsAvia) return;
    CheckShown = isShow;
    Changed();
}

void Token::SetPanAttack(bool isOn) {
    AttackDone = isOn;
    Changed();
}

void Token::SetRegenHint(bool isOn) {
    RegenHint = isOn;
    Changed();
}

void Token::SetFlagWasMove() {
    WasMove = true;
    Changed();
}

void Token::MoveDone() {
    SetFlagWasMove();
}

void Token::ExtraMove() {
    game_.HostLog("Фишка " + std::to_string(Id) + " получает доп. ход движения.");
    WasMove = false;
    // The base distance stays untouched, so the next SetOnBeginStep replaces this single point.
    Distance = 1;
    Changed();
}

Direct Token::GetAbsVector(int firstPoint, int secondPoint) {
    // Hex numbers grow by 1 eastwards and by 16 or 15 to the row below: 100 to 116 is SE, 100 to
    // 115 is SW.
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
    // Directions form a ring of six, so a difference of 5 is really one step the other way: 5
    // becomes -1 (left) and -5 becomes 1 (right). This needs Direct to number its values
    // consecutively around the hex.
    if (r == 5) r = -1;
    if (r == -5) r = 1;
    if (r >= -1 && r <= 1) return static_cast<Offset>(r);
    throw RulesError("Перемещение производится не в соседнем направлении с " +
                     std::to_string(firstPoint) + " в " + std::to_string(secondPoint) +
                     " при векторе " + std::string(Name(direct)));
}

void Token::MoveToken(int hexId, const std::vector<int>& route, int routeLength) {
    routeLength = std::clamp(routeLength, 0, static_cast<int>(route.size()));
    const int h0 = HexId;
    // The old hex is cleared only if it still names this piece; otherwise another piece's record
    // would be erased.
    if (Functions::IsHex(h0) && game_.Hexes[h0]->Token == Id) game_.Hexes[h0]->Token = 0;
    if (Functions::IsHex(hexId)) game_.Hexes[hexId]->Token = Id;
    HexId = Functions::IsHex(hexId) ? hexId : -1;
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
    game_.View->PieceWalks(*this, h0, route, routeLength);
}

void Token::OnTap(bool isWalking) {
    switch (game_.Phase) {
        case Phases::PrepareDefender:
        case Phases::PrepareAggressor:
            game_.SelectForBattle(*this);
            break;
        case Phases::Regen:
            game_.SelectForRegen(*this);
            break;
        case Phases::Movement:
            // A piece still walking its route has been ordered already: it moves once a phase.
            game_.SelectForMovement(*this, WasMove || isWalking);
            break;
    }
}

}  // namespace talver
