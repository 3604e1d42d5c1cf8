#pragma once
// The picture of one map cell: its place on the map and its coloured overlay, drawn from the
// overlay state the rules give the cell. Its revision moves with the overlay.

#include <string>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class HexPicture : public Revisioned {
  public:
    explicit HexPicture(int index);

    Vector3 position{};  // local position on the map (the hex centre)
    std::string name;    // object name: the index in decimal
    Image overlay;       // the overlay sprite: shown and tinted by the state

    // Draws the overlay of a state.
    void Show(HexTypes type);

    // The overlay colour of a state (Off: hidden).
    static Color ColorOf(HexTypes type);
};

}  // namespace talver
