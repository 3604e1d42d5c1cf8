#pragma once
// One picture cell of the battle report. A double pictogram shows a piece before and after the
// event, with a cross when it was destroyed and an escape mark when it retreated; a single one
// (a cell of the attackers' grid) shows the piece alone. Pictures are atlas names: the piece id
// in decimal for full strength, followed by "h" for a weakened piece.

#include <string>

#include "core/data/ComonTypes.h"
#include "core/ui/Widgets.h"

namespace talver {

class Pictogram : public Widget {
  public:
    Image arrow;       // between the two pictures (static)
    Image leftToken;   // the piece before; no picture marks the cell free
    Image rightToken;  // the piece after
    Image cross;       // shown when the piece was destroyed
    Image escape;      // shown when the piece retreated

    // Free: the left picture is empty.
    bool IsEmpty() const { return leftToken.sprite.empty(); }
    // Frees the cell.
    void Reset() { leftToken.sprite.clear(); }
    // A double pictogram. stateBefore must be Half or Strong, stateAfter a TokenState; otherwise
    // throws ScreenError "Ошибочное значение состояния: {0} у фишки {1}." (state, token) and the
    // cell is left as it was.
    void Set(int token, TokenState stateBefore, TokenState stateAfter, bool isEscape);
    // A single pictogram from a stored state name, "Strong" or "Half"; any other text throws
    // ScreenError "Ошибочное значение состояния: " followed by the text.
    void Set(int token, const std::string& state);
};

}  // namespace talver
