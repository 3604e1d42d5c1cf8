#include "core/game/Hex.h"

#include "core/game/Functions.h"
#include "core/game/Game.h"

namespace talver {

void Hex::Init(int index, bool isRoad) {
    Index = index;
    IsRoad = isRoad;
    Token = 0;
    IsRegenEnable = false;
    position = ToVector3(Functions::HexToPixel(index));
    name = std::to_string(index);
    RouteLength = 0;
    Route.fill(0);
    oldState = HexTypes::Off;
    Show(HexTypes::Off, true);
}

Color Hex::ColorOf(HexTypes type) {
    switch (type) {
        case HexTypes::Available:
            return {1.0f, 0.88f, 0.0f, 0.29f};
        case HexTypes::Selected:
            return {0.0f, 1.0f, 0.0f, 0.29f};
        case HexTypes::Attacked:
            return {1.0f, 0.12f, 0.0f, 0.29f};
        case HexTypes::Transparent:
            return {1.0f, 1.0f, 0.0f, 0.0f};
        case HexTypes::Dark:
            return {0.5f, 0.5f, 0.5f, 0.5f};
        case HexTypes::Off:
            break;
    }
    return {0, 0, 0, 0};
}

void Hex::Show(HexTypes type, bool isSave) {
    if (static_cast<int>(type) < 0 || static_cast<int>(type) > static_cast<int>(HexTypes::Dark)) {
        game_.LogError("Неизвестное состояние гекса: " + std::to_string(static_cast<int>(type)));
        return;
    }
    if (isSave) oldState = type;
    shownState = type;
    overlay.shown = type != HexTypes::Off;
    overlay.color = ColorOf(type);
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
