/*
 * Keeps the three values of a reserve piece and passes them to the callback given at construction;
 * new values and visibility changes go through Touch, which moves the revision.
 */
#include "core/screens/RegenButton.h"

#include <string>
#include <utility>

namespace talver {

RegenButton::RegenButton(OnClickRegen onClickRegen) : onClickRegen_(std::move(onClickRegen)) {}

void RegenButton::Set(int newId, int newStar, int newHex) {
    id = newId;
    star = newStar;
    hex = newHex;
    img.sprite = std::to_string(newId);
    Touch();
}

void RegenButton::Show(bool on) {
    // Returns before Touch, so repeating the current visibility does not move the revision.
    if (on == chip.shown) return;
    if (on) {
        OnEnable();
    } else {
        OnDisable();
    }
}

void RegenButton::OnEnable() {
    chip.Show(true);
    img.Show(true);
    button.Show(true);
    button.onClick = [this] { OnClick(); };
    Touch();
}

void RegenButton::OnDisable() {
    button.onClick = nullptr;
    button.Show(false);
    chip.Show(false);
    Touch();
}

void RegenButton::OnClick() {
    // An empty callback makes the tap do nothing.
    if (onClickRegen_) onClickRegen_(id, star, hex);
}

}  // namespace talver
