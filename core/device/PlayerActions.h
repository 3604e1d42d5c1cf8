#pragma once
// The hands a bot plays with: each action a player can take on the screen. The default hands
// reach the view models through PlayerInput at once; the window's hands perform the same
// action as taps, drags and presses on the window's items, as a finger would. Each returns
// whether the input reached something, as PlayerInput does.

#include <string>

#include "core/device/PlayerInput.h"

namespace talver {

class Device;

class PlayerActions {
  public:
    virtual ~PlayerActions() = default;

    virtual bool TapToken(Device& d, int id) { return PlayerInput::TapToken(d, id); }
    virtual bool TapHex(Device& d, int hex) { return PlayerInput::TapHex(d, hex); }
    virtual bool Press(Device& d, const std::string& button) {
        return PlayerInput::Press(d, button);
    }
    virtual bool Answer(Device& d, bool yes) { return PlayerInput::Answer(d, yes); }
    virtual bool DragAvia(Device& d, int aircraftId, int hex) {
        return PlayerInput::DragAvia(d, aircraftId, hex);
    }
    virtual bool TapRegenChip(Device& d, int index) { return PlayerInput::TapRegenChip(d, index); }
    // On the lobby screen: a button by its name, and the lobby list's entry at that index.
    virtual bool PressLobby(Device& d, const std::string& button) {
        return PlayerInput::PressLobby(d, button);
    }
    virtual bool TapLobbyEntry(Device& d, int index) {
        return PlayerInput::TapLobbyEntry(d, index);
    }

    // The hands that call PlayerInput directly.
    static PlayerActions& Direct() {
        static PlayerActions direct;
        return direct;
    }
};

}  // namespace talver
