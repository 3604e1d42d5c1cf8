#pragma once
// One chip of the replacement panel: shows a reserve piece and hands a tap on it to the
// replacement rules. The chip is a button on the same object. Its revision moves with its piece
// and with its showing or hiding.

#include <functional>

#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class RegenButton : public Revisioned {
  public:
    // Receives the chip's piece id, its stars and the hex given when the panel was filled.
    using OnClickRegen = std::function<void(int id, int star, int hex)>;

    explicit RegenButton(OnClickRegen onClickRegen = {});

    Widget chip;    // the chip itself
    Image img;      // the chip's picture
    Button button;  // the chip as a button
    int id = 0;     // the reserve piece
    int star = 0;   // its stars
    int hex = 0;    // the hex given when the panel was filled

    // Stores the three values; the picture is the atlas picture named by the id in decimal.
    void Set(int id, int star, int hex);
    // Shows or hides the chip; it becomes active or inactive accordingly.
    void Show(bool on);
    // Becoming active: shown, the button calls OnClick. Inactive: hidden, handler removed.
    void OnEnable();
    void OnDisable();
    // Hands the chip's values to the replacement rules.
    void OnClick();

  private:
    OnClickRegen onClickRegen_;
};

}  // namespace talver
