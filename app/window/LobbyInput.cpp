/*
 * Forwards the lobby's input from QML to the current device, noting for presses and taps whether
 * they reached something, and stores the address for a direct connection.
 */
#include "app/window/LobbyInput.h"

#include "core/device/Device.h"
#include "core/device/PlayerInput.h"

namespace talver {

bool LobbyInput::press(const QString& button) {
    Device* d = model_.GetDevice();
    // With no device the input is still noted, as not reached.
    return model_.Note(d && PlayerInput::PressLobby(*d, button.toStdString()));
}

bool LobbyInput::tapEntry(int index) {
    Device* d = model_.GetDevice();
    return model_.Note(d && PlayerInput::TapLobbyEntry(*d, index));
}

bool LobbyInput::tapSaved(int index) {
    Device* d = model_.GetDevice();
    return model_.Note(d && PlayerInput::TapSavedGame(*d, index));
}

bool LobbyInput::deleteSaved(int index) {
    Device* d = model_.GetDevice();
    return model_.Note(d && PlayerInput::DeleteSavedGame(*d, index));
}

void LobbyInput::holdSpace(bool held) {
    if (Device* d = model_.GetDevice()) PlayerInput::HoldSpace(*d, held);
}

void LobbyInput::setDirectAddress(const QString& text) {
    Device* d = model_.GetDevice();
    if (!d) return;
    const QString trimmed = text.trimmed();
    QString address = trimmed;
    // Kept when the text names no port.
    QString port = QString::number(NetConnection::DIRECT_PORT);
    // One colon separates the port; more than one is an IPv6 address without a port.
    if (trimmed.count(':') == 1) {
        // "host:7000" splits into "host" and "7000"; "host:" stores an empty port.
        address = trimmed.section(':', 0, 0);
        port = trimmed.section(':', 1);
    }
    d->settings.Set(NetConnection::DIRECT_ADDRESS_KEY, address.toStdString());
    d->settings.Set(NetConnection::DIRECT_PORT_KEY, port.toStdString());
    // The settings are written outside the view models, so a full reading is requested.
    model_.Invalidate();
}

}  // namespace talver
