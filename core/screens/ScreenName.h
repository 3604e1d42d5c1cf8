#pragma once
// The first screen of the program: the player enters the name shown to the opponent. The name
// is remembered between runs in the user settings under "Name". Its revision moves when it is
// shown or hidden and with every change of the entered text.

#include <functional>
#include <string>

#include "core/platform/ISettings.h"
#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class ScreenName : public Revisioned {
  public:
    // The user setting holding the player's name.
    static constexpr const char* NAME_KEY = "Name";

    // startLobby: remembers the name and opens the lobby (hiding this screen). version: the
    // program's version text. Runs OnCreate.
    ScreenName(ISettings& settings, std::function<void(const std::string&)> startLobby,
               std::string version);

    Widget screen;         // the screen itself
    Label txtVersion;      // "Текущая версия программы: " and the version
    TextInput inputField;  // the player's name
    Button btnNext;        // on to the lobby; enabled while the name is not empty

    // Once after creation: the version line, and the stored name put into the input.
    void OnCreate();
    // Shows the screen; it becomes active.
    void Open();
    // Hides the screen; it becomes inactive.
    void Hide();
    // Becoming active: the button and the input are connected. Inactive: handlers removed.
    void OnEnable();
    void OnDisable();
    // Enables the button exactly when the name is not empty.
    void OnValueChanged();
    // Stores the name under "Name" and goes on to the lobby.
    void OnClickButton();

  private:
    ISettings& settings_;
    std::function<void(const std::string&)> startLobby_;
    std::string version_;
};

}  // namespace talver
