#include "core/device/PlayerInput.h"

#include <algorithm>
#include <iterator>

#include "core/device/Device.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

bool PlayerInput::IsKnownButton(const std::string& button) {
    static const char* known[] = {"btnPass",  "btnReady",     "btnGo",
                                  "btnRegen", "btnResetAvia", "btnQuit"};
    return std::find(std::begin(known), std::end(known), button) != std::end(known);
}

bool PlayerInput::Shaded(const Device& d) {
    const ScreenMain& s = d.screenMain;
    return s.fog.shown || s.fogSupport.shown || s.fogRegen.shown;
}

bool PlayerInput::TapToken(Device& d, int id) {
    if (d.closed || !d.screenMain.screen.shown || Shaded(d)) return false;
    TokenPicture* piece = d.screenMain.Piece(id);
    if (piece == nullptr || !piece->active || !piece->colliderOn || piece->Piece().IsAvia) {
        return false;
    }
    piece->OnTap();
    return true;
}

bool PlayerInput::TapHex(Device& d, int hex) {
    if (d.closed || !d.screenMain.screen.shown || Shaded(d) || !Functions::IsHex(hex)) return false;
    // A piece picture standing on the cell is drawn above it and takes the tap.
    for (auto& [id, piece] : d.screenMain.pieces) {
        if (piece->active && piece->colliderOn && !piece->Piece().IsAvia &&
            piece->ShownHex() == hex) {
            piece->OnTap();
            return true;
        }
    }
    d.game.Hexes[hex]->OnTap();
    return true;
}

bool PlayerInput::Press(Device& d, const std::string& button) {
    if (d.closed) return false;
    // The music switch is on every screen.
    if (button == "btnMusic") return d.music.button.Press();
    ScreenMain& s = d.screenMain;
    Button* target = nullptr;
    if (button == "btnPass") target = &s.btnPass;
    if (button == "btnReady") target = &s.btnReady;
    if (button == "btnGo") target = &s.btnGo;
    if (button == "btnRegen") target = &s.btnRegen;
    if (button == "btnQuit") target = &s.btnQuit;
    // The side's flag asks for the technical report; it is not a button of session scripts.
    if (button == "flagUSSR") target = &s.flagUSSR;
    if (button == "flagReich") target = &s.flagReich;
    if (button == "btnResetAvia") {
        // The reset button sits on the aviation panel.
        if (!s.panAvia.shown || Shaded(d)) return false;
        target = &s.btnResetAvia;
    }
    return target && s.screen.shown && target->Press();
}

bool PlayerInput::Answer(Device& d, bool yes) {
    if (d.closed || !d.dialog.window.shown) return false;
    return (yes ? d.dialog.btnYes : d.dialog.btnNo).Press();
}

bool PlayerInput::DragAvia(Device& d, int aircraftId, int hex) {
    ScreenMain& s = d.screenMain;
    if (d.closed || !s.panAvia.shown || Shaded(d) || !Functions::IsHex(hex)) return false;
    for (auto& chip : s.drags) {
        if (!chip->chip.shown || chip->Id != aircraftId) continue;
        const Vector2 start = ToVector2(chip->position);
        const Vector2 target = Functions::HexToPixel(hex);
        chip->BeginDrag(start);
        chip->OnDrag(target, d.game.Hexes[hex]);
        chip->EndDrag();
        return true;
    }
    return false;
}

bool PlayerInput::TapRegenChip(Device& d, int index) {
    ScreenMain& s = d.screenMain;
    if (d.closed || !s.panRegen.shown || Shaded(d)) return false;
    if (index < 0 || index >= static_cast<int>(s.regenButtons.size())) return false;
    RegenButton& chip = *s.regenButtons[index];
    return chip.chip.shown && chip.button.Press();
}

}  // namespace talver
