#pragma once
// One chip of the aviation panel: shows one free aircraft and lets the player drag it onto a
// hex of the battle area. While dragging it tells whether the hex under the pointer is a valid
// target (through the cell's colour) and, for a composite air unit, which role it would take.
// Its revision moves with everything it shows: the chip, its picture, place and role label.

#include <functional>
#include <string>
#include <utility>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class Game;
class Hex;

class Drag : public Revisioned {
  public:
    // setTapTargets: switches the tap targets of the piece pictures on or off (off while a
    // chip is dragged, so that the pieces let the pointer through to the cells).
    Drag(Game& game, std::function<void(bool)> setTapTargets)
        : game_(game), setTapTargets_(std::move(setTapTargets)) {}

    int Id = 0;
    ForceType Type = ForceType::F;
    Widget chip;                 // the chip itself, shown in the panel
    Image img;                   // the chip's picture
    Panel pan;                   // the role label panel
    Label txt;                   // the role label
    Vector3 position{};          // the chip's position now
    Vector3 startPoint{};        // the chip's place in the panel
    bool inPanel = true;         // the chip sits in its panel (false while dragged out of it)
    Vector3 offset{};            // grab offset: press position minus chip position
    Hex* hex = nullptr;          // the map cell under the pointer
    bool isValid = false;        // the aircraft may be dropped on `hex`
    bool imgHitTestable = true;  // the chip's own picture takes pointer hits

    void Set(int id, const std::string& ft, const std::string& st);
    // Shows or hides the chip in its panel.
    void ShowChip(bool on);
    // The chip is first shown: remembers its place and clears the drag state.
    void OnFirstShown();

    void BeginDrag(Vector2 pointer);
    // One pointer move. `target` is the first map cell under the pointer (front to back), or
    // nullptr when an interface image lies above any cell or no cell is there.
    void OnDrag(Vector2 pointer, Hex* target);
    void EndDrag();

  private:
    Game& game_;
    std::function<void(bool)> setTapTargets_;
};

}  // namespace talver
