/*
 * Retries on every reading of the device until the lobby is on screen, the connection is prepared
 * and a press is accepted; after that, each further call returns at once.
 */
#include "app/LobbyAutoStart.h"

#include "app/DeviceModel.h"
#include "core/device/Device.h"
#include "core/device/PlayerInput.h"

namespace talver {

LobbyAutoStart::LobbyAutoStart(DeviceModel& model, Mode mode)
    : model_(model), mode_(mode), done_(mode == Mode::None) {
    connect(&model_, &DeviceModel::synced, this, &LobbyAutoStart::Step);
}

void LobbyAutoStart::Step() {
    Device* d = model_.GetDevice();
    if (done_ || !d || !d->lobby.screen.shown || !d->netConnection.IsPrepared()) return;
    ScreenLobby& lobby = d->lobby;
    if (mode_ == Mode::JoinFirst) {
        if (lobby.joinButtons.empty() || !lobby.joinButtons[0].entry.shown) return;
        done_ = lobby.joinButtons[0].button.Press();
        return;
    }
    // The create panel, then its button for the side, as a player presses them.
    done_ = PlayerInput::PressLobby(*d, "btnCreateShow") &&
            PlayerInput::PressLobby(
                *d, mode_ == Mode::CreateRkka ? "btnCreateLobbyRKKA" : "btnCreateLobbyGermany");
}

}  // namespace talver
