#pragma once
// One map cell: the per-cell state the rules need (road, the ground piece standing here, the
// selected piece's route to it, whether it is a free reinforcement hex) and the state of its
// coloured overlay, which the screens draw.

#include <array>
#include <string>

#include "core/data/ComonTypes.h"

namespace talver {

class Game;

class Hex {
  public:
    static constexpr int ROUTE_CAPACITY = 10;

    explicit Hex(Game& game) : game_(game) {}

    int Index = 0;
    bool IsRoad = false;
    int Token = 0;        // ground piece standing here, 0 if none; aircraft never recorded
    int RouteLength = 0;  // length of the selected piece's route to this cell, 0 unreachable
    std::array<int, ROUTE_CAPACITY> Route{};  // that route, first step first
    bool IsRegenEnable = false;               // a free reinforcement hex of this device's side
    HexTypes oldState = HexTypes::Off;        // the state the overlay returns to after a drag
    HexTypes shownState = HexTypes::Off;      // the overlay state shown now

    void Init(int index, bool isRoad);
    // Shows the overlay state; with isSave it also becomes the saved state.
    void Show(HexTypes type, bool isSave);
    // Shows the saved state without changing it.
    void Restore();

    // Pointer input forwarded by the map view.
    void OnTap();
    // The pointer enters the cell while the chip of aircraft aviaId is dragged.
    void OnPointerEnterWhileDragging(int aviaId);
    void OnPointerLeaveWhileDragging();

  private:
    Game& game_;
};

}  // namespace talver
