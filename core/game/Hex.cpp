/*
 * Drives the cell's overlay through one function that can save the state it shows. A drag changes
 * only the shown state, so leaving the cell brings the saved one back.
 */
#include "core/game/Hex.h"

#include "core/game/Game.h"

namespace talver {

void Hex::Init(int index, bool isRoad) {
    Index = index;
    IsRoad = isRoad;
    Token = 0;
    IsRegenEnable = false;
    RouteLength = 0;
    Route.fill(0);
    oldState = HexTypes::Off;
    Show(HexTypes::Off, true);
}

void Hex::Show(HexTypes type, bool isSave) {
    // A value outside 0 to Dark is logged and leaves both states as they were.
    if (static_cast<int>(type) < 0 || static_cast<int>(type) > static_cast<int>(HexTypes::Dark)) {
        game_.LogError("Неизвестное состояние гекса: " + std::to_string(static_cast<int>(type)));
        return;
    }
    if (isSave) oldState = type;
    shownState = type;
    game_.View->CellChanged(*this);
}

void Hex::Restore() {
    Show(oldState, false);
}

void Hex::OnTap() {
    game_.AfterClickHex(*this);
}

void Hex::OnPointerEnterWhileDragging(int aviaId) {
    Show(game_.IsValid(aviaId, Index) ? HexTypes::Selected : HexTypes::Available, false);
}

void Hex::OnPointerLeaveWhileDragging() {
    Show(oldState, false);
}

}  // namespace talver
