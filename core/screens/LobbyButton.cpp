/*
 * Fills one list entry and wires its tap. One Set overload fills it as a lobby, the other as a
 * saved game, and the SetDelegate overload used must match, as each handler is passed only the
 * fields of its own kind.
 */
#include "core/screens/LobbyButton.h"

#include "core/session/NetConnection.h"

namespace talver {

void LobbyButton::SetDelegate(JoinHandler onTap) {
    // Captures this and reads id and version at the tap, so a later Set needs no new handler, but
    // the entry must stay at its address.
    button.onClick = [this, onTap = std::move(onTap)] {
        if (onTap) onTap(id, version);
    };
}

void LobbyButton::SetDelegate(LoadHandler onTap) {
    button.onClick = [this, onTap = std::move(onTap)] {
        if (onTap) onTap(dataTime, isRKKA);
    };
}

void LobbyButton::SetImage(bool rkka) {
    Set(image.sprite, std::string(rkka ? IMG_RKKA : IMG_GERMANY));
    Set(image.shown, true);
}

void LobbyButton::Set(const std::string& lobbyId, Time created, const std::string& name,
                      const std::string& hostVersion, bool rkka, bool isContinue) {
    Set(id, lobbyId);
    Set(version, hostVersion);
    Set(dataTime, created);
    SetImage(rkka);
    // Here rkka is the side the joining player takes. The isRKKA field is left as it was, as only
    // the saved-game handler reads it.
    const std::string side =
        rkka ? "присоединиться и играть за РККА" : "присоединиться и играть за вермахт";
    Set(caption.text, isContinue ? "Продолжить игру от " + name +
                                       "\t\tверсия игрока: " + hostVersion + "\t\t" + side
                                 : NetConnection::DateText(created) + "\t\t\t" + name +
                                       "\nверсия игрока: " + hostVersion + "\t\t\t" + side);
    Set(caption.shown, true);
    Set(button.shown, true);
    Show(true);
}

void LobbyButton::Set(Time date, bool rkka, const std::string& text) {
    Set(isRKKA, rkka);
    Set(dataTime, date);
    Set(version, std::string("0"));
    Set(id, std::string("0"));
    SetImage(rkka);
    Set(caption.text, text);
    Set(caption.shown, true);
    Set(button.shown, true);
    Show(true);
}

void LobbyButton::Show(bool on) {
    Set(entry.shown, on);
}

void LobbyButton::ShowHolder(bool on) {
    Set(holder.shown, on);
}

}  // namespace talver
