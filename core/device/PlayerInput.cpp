/*
 * Turns a player's input, given as ids, hexes, button names or list indices, into calls on the
 * screens' view models. Each method first checks that the target could be reached: the program is
 * open, the right screen or panel is shown and nothing blocks it. It then calls the handler or
 * presses the button, and most methods return whether the input reached something. A true result
 * does not promise that the rules accepted the move.
 */
#include "core/device/PlayerInput.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/device/Device.h"
#include "core/game/Functions.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"

namespace talver {

// This list is narrower than what Press accepts: the music switch and the two flags work there but
// are not known names here.
bool PlayerInput::IsKnownButton(const std::string& button) {
    static const char* known[] = {"btnPass",      "btnReady", "btnGo",    "btnRegen",
                                  "btnResetAvia", "btnQuit",  "btnGiveUp"};
    return std::find(std::begin(known), std::end(known), button) != std::end(known);
}

// The watch can be null, which counts as a link that is not lost. Press makes its own link check,
// because leaving must stay possible then.
bool PlayerInput::Shaded(const Device& d) {
    const ScreenMain& s = d.screenMain;
    // No orders while the link to the other device is lost.
    const ConnectionWatch* watch = d.netConnection.Watch();
    if (watch && watch->Lost()) return true;
    return s.fog.shown || s.fogSupport.shown || s.fogRegen.shown;
}

bool PlayerInput::TapToken(Device& d, int id) {
    if (d.closed || !d.screenMain.screen.shown || Shaded(d)) return false;
    TokenPicture* piece = d.screenMain.Piece(id);
    // Aircraft are refused here, since they are placed by dragging their chips in DragAvia.
    if (piece == nullptr || !piece->active || !piece->colliderOn || piece->Piece().IsAvia) {
        return false;
    }
    piece->OnTap();
    return true;
}

bool PlayerInput::TapHex(Device& d, int hex) {
    // The hex is checked before it is used as an index into Hexes further down.
    if (d.closed || !d.screenMain.screen.shown || Shaded(d) || !Functions::IsHex(hex)) return false;
    // A piece picture standing on the cell is drawn above it and takes the tap.
    for (auto& [id, piece] : d.screenMain.pieces) {
        // These are TapToken's conditions, so a piece that cannot be tapped by id lets the tap
        // through to the hex. The first match takes the tap alone, even when several pieces share
        // the cell.
        if (piece->active && piece->colliderOn && !piece->Piece().IsAvia &&
            piece->ShownHex() == hex) {
            piece->OnTap();
            return true;
        }
    }
    d.game.Hexes[hex]->OnTap();
    return true;
}

// The music switch is handled before the link and screen checks, so it also works while the link
// is lost.
bool PlayerInput::Press(Device& d, const std::string& button) {
    if (d.closed) return false;
    // The music switch is on every screen.
    if (button == "btnMusic") return d.music.button.Press();
    ScreenMain& s = d.screenMain;
    // While the link is lost only leaving is possible: to the lobby, or by the quit button.
    const ConnectionWatch* watch = d.netConnection.Watch();
    const bool lost = watch && watch->Lost();
    if (button == "btnGiveUp") {
        // Giving up is the reverse of the other buttons: it is refused while the link holds.
        if (!lost || !s.screen.shown) return false;
        d.netConnection.GiveUp();
        return true;
    }
    if (lost && button != "btnQuit") return false;
    // A name that matches nothing leaves this null, and the final line then returns false.
    Button* target = nullptr;
    if (button == "btnPass") target = &s.btnPass;
    if (button == "btnReady") target = &s.btnReady;
    if (button == "btnGo") target = &s.btnGo;
    if (button == "btnRegen") target = &s.btnRegen;
    if (button == "btnQuit") target = &s.btnQuit;
    // The side's flag asks for the technical report; it is not a button of session scripts.
    if (button == "flagUSSR") target = &s.flagUSSR;
    if (button == "flagReich") target = &s.flagReich;
    // Among the main screen's buttons this one also needs its panel shown and no shade over the
    // map.
    if (button == "btnResetAvia") {
        // The reset button sits on the aviation panel.
        if (!s.panAvia.shown || Shaded(d)) return false;
        target = &s.btnResetAvia;
    }
    return target && s.screen.shown && target->Press();
}

bool PlayerInput::Answer(Device& d, bool yes) {
    // The link is not checked here, so an open dialog can be answered even while the connection is
    // lost.
    if (d.closed || !d.dialog.window.shown) return false;
    return (yes ? d.dialog.btnYes : d.dialog.btnNo).Press();
}

bool PlayerInput::DragAvia(Device& d, int aircraftId, int hex) {
    ScreenMain& s = d.screenMain;
    if (d.closed || !s.panAvia.shown || Shaded(d) || !Functions::IsHex(hex)) return false;
    for (auto& chip : s.drags) {
        // A hidden chip is skipped even if its id matches, so an aircraft not on offer gives
        // false.
        if (!chip->chip.shown || chip->Id != aircraftId) continue;
        const Vector2 start = ToVector2(chip->position);
        const Vector2 target = Functions::HexToPixel(hex);
        // The whole gesture runs within one call, in the order a finger makes it: begin at the
        // chip's own place, move to the hex, let go. The result is true once the chip was found,
        // whatever the drop led to.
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
    // The index counts hidden chips too, so it is a position in the list and not among the visible
    // ones.
    if (index < 0 || index >= static_cast<int>(s.regenButtons.size())) return false;
    RegenButton& chip = *s.regenButtons[index];
    return chip.chip.shown && chip.button.Press();
}

namespace {

// Whether the player can reach the lobby screen's panels: shown, no dialog above it.
bool LobbyReachable(const Device& d) {
    return !d.closed && d.lobby.screen.shown && !d.dialog.window.shown;
}

// Whether a lobby panel's buttons can be reached: the waiting panel covers them.
bool LobbyPanelReachable(const Device& d, const Panel& panel) {
    return LobbyReachable(d) && !d.lobby.panWait.shown && panel.shown;
}

// The saved-game row at that index when it can be reached.
bool SavedRowReachable(const Device& d, int index) {
    const ScreenLobby& s = d.lobby;
    // Both lists are bounds-checked, so opening and deleting can index their own list without a
    // further test.
    return LobbyPanelReachable(d, s.panLobby) && s.panLoad.shown && index >= 0 &&
           index < static_cast<int>(s.loadButtons.size()) &&
           static_cast<std::size_t>(index) < s.deleteButtons.size() &&
           s.loadButtons[index].holder.shown;
}

}  // namespace

bool PlayerInput::PressLobby(Device& d, const std::string& button) {
    ScreenLobby& s = d.lobby;
    const bool inLobby = LobbyPanelReachable(d, s.panLobby);
    const bool inDirect = LobbyPanelReachable(d, s.panDirect);
    // Each row pairs a button with whether it can be reached now. Cancel sits on the waiting panel
    // and quit stays available beside it, so these two skip the test that the waiting panel is
    // hidden.
    const std::pair<const char*, std::pair<Button*, bool>> buttons[] = {
        {"btnCreateLobbyRKKA", {&s.btnCreateLobbyRKKA, inLobby && s.panCreate.shown}},
        {"btnCreateLobbyGermany", {&s.btnCreateLobbyGermany, inLobby && s.panCreate.shown}},
        {"btnCreateShow", {&s.btnCreateShow, inLobby}},
        {"btnLoadShow", {&s.btnLoadShow, inLobby}},
        {"btnCancelLobby", {&s.btnCancelLobby, LobbyReachable(d) && s.panWait.shown}},
        {"btnQuit", {&s.btnQuit, LobbyReachable(d)}},
        {"btnDirectHostRKKA", {&s.btnDirectHostRKKA, inDirect}},
        {"btnDirectHostGermany", {&s.btnDirectHostGermany, inDirect}},
        {"btnDirectClientRKKA", {&s.btnDirectClientRKKA, inDirect}},
        {"btnDirectClientGermany", {&s.btnDirectClientGermany, inDirect}},
    };
    for (const auto& [name, target] : buttons) {
        if (button == name) return target.second && target.first->Press();
    }
    return false;
}

bool PlayerInput::TapLobbyEntry(Device& d, int index) {
    ScreenLobby& s = d.lobby;
    if (!LobbyPanelReachable(d, s.panLobby) || index < 0 ||
        index >= static_cast<int>(s.joinButtons.size()))
        return false;
    LobbyButton& entry = s.joinButtons[index];
    // The row and the entry inside it are shown separately, and both must be visible for a tap to
    // count.
    return entry.holder.shown && entry.entry.shown && entry.button.Press();
}

bool PlayerInput::TapSavedGame(Device& d, int index) {
    if (!SavedRowReachable(d, index)) return false;
    LobbyButton& entry = d.lobby.loadButtons[index];
    return entry.entry.shown && entry.button.Press();
}

bool PlayerInput::DeleteSavedGame(Device& d, int index) {
    // Unlike opening, deleting does not need the entry itself shown, only its row.
    return SavedRowReachable(d, index) && d.lobby.deleteButtons[index].Press();
}

void PlayerInput::HoldSpace(Device& d, bool held) {
    // Away from the lobby a hold is turned into a release, so such a call clears the flag instead
    // of setting it.
    if (d.closed || !d.lobby.screen.shown) held = false;
    d.lobby.spaceHeld = held;
}

}  // namespace talver
