#pragma once
// What a player can do on a device's screen, as the screen would let it happen: a tap that a
// shade stops and a press on a hidden button do nothing. Used by scripts, bots and tests.

#include <string>

namespace talver {

class Device;

class PlayerInput {
  public:
    // Each returns whether the input reached something.
    static bool TapToken(Device& d, int id);
    // A tap at the hex's place: a piece picture standing there takes it, else the cell.
    static bool TapHex(Device& d, int hex);
    // btnPass, btnReady, btnGo, btnRegen, btnResetAvia or btnQuit of the main screen, or
    // btnMusic, the music switch of every screen.
    static bool Press(Device& d, const std::string& button);
    static bool Answer(Device& d, bool yes);
    // Drags the aviation chip of that aircraft and drops it on the hex.
    static bool DragAvia(Device& d, int aircraftId, int hex);
    // Taps the replacement panel's chip at that index.
    static bool TapRegenChip(Device& d, int index);
    // On the lobby screen, a button by its name: btnCreateLobbyRKKA, btnCreateLobbyGermany,
    // btnCreateShow, btnLoadShow, btnCancelLobby, btnQuit, btnDirectHostRKKA,
    // btnDirectHostGermany, btnDirectClientRKKA or btnDirectClientGermany. A button on a hidden
    // panel does nothing; the waiting panel and a dialog cover every other button.
    static bool PressLobby(Device& d, const std::string& button);
    // The lobby list's entry at that index: joins its lobby.
    static bool TapLobbyEntry(Device& d, int index);
    // The saved-game row at that index: its entry (continue) or its delete button.
    static bool TapSavedGame(Device& d, int index);
    static bool DeleteSavedGame(Device& d, int index);
    // The Space key held down (true) or let go while the lobby screen is shown.
    static void HoldSpace(Device& d, bool held);
    // Whether one of the shades covers the map and the panels.
    static bool Shaded(const Device& d);
    static bool IsKnownButton(const std::string& button);
};

}  // namespace talver
