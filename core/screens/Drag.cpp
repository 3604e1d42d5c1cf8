/*
 * Follows one drag of an aircraft chip from press to drop. BeginDrag takes the grab offset, OnDrag
 * moves the chip and tracks the hovered cell and its validity, and EndDrag turns a valid drop into
 * an order and resets the drag whatever the outcome. OnFirstShown has to come first, as EndDrag
 * returns the chip to the startPoint stored there.
 */
#include "core/screens/Drag.h"

#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/game/Hex.h"

namespace talver {

void Drag::Set(int id, const std::string& ft, const std::string& st) {
    Id = id;
    Type = ParseOrZero<ForceType>(ft);
    img.sprite = st == Name(TokenState::Strong) ? std::to_string(id) : std::to_string(id) + "h";
    img.shown = true;
    Touch();
}

void Drag::ShowChip(bool on) {
    if (chip.shown == on) return;
    chip.shown = on;
    Touch();
}

void Drag::OnFirstShown() {
    startPoint = position;
    inPanel = true;
    pan.shown = false;
    hex = nullptr;
    isValid = false;
    Touch();
}

void Drag::BeginDrag(Vector2 pointer) {
    // z is stored negated and negated back in OnDrag, so the chip keeps its depth.
    offset = {pointer.x - position.x, pointer.y - position.y, -position.z};
    inPanel = false;
    imgHitTestable = false;
    if (setTapTargets_) setTapTargets_(false);
    Touch();
}

void Drag::OnDrag(Vector2 pointer, Hex* target) {
    position = {pointer.x - offset.x, pointer.y - offset.y, -offset.z};
    Touch();
    if (!target) {
        if (hex) hex->OnPointerLeaveWhileDragging();
        hex = nullptr;
        isValid = false;
        pan.shown = false;
        return;
    }
    // Validity and role are asked for once per cell entered, not at every pointer move.
    if (target == hex) return;
    if (hex) hex->OnPointerLeaveWhileDragging();
    hex = target;
    hex->OnPointerEnterWhileDragging(Id);
    isValid = game_.IsValid(Id, target->Index);
    pan.shown = false;
    if (isValid && Type == ForceType::S) {
        txt.text = game_.GetSturmRole(target->Index);
        pan.shown = true;
    }
}

void Drag::EndDrag() {
    if (isValid && hex) {
        // Needs hex, so the order goes out before the reset below clears it.
        game_.Exchange.Issue(SetAviaOrder{hex->Index, Id});
        ShowChip(false);
    }
    if (hex) hex->Restore();
    hex = nullptr;
    isValid = false;
    pan.shown = false;
    imgHitTestable = true;
    if (setTapTargets_) setTapTargets_(true);
    position = startPoint;
    inPanel = true;
    Touch();
}

}  // namespace talver
