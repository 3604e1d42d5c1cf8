/*
 * Links the name input to the stored setting and to the lobby callback. The constructor fills in
 * the texts, Open connects the handlers and Hide removes them, and a click stores the name before
 * passing it on.
 */
#include "core/screens/ScreenName.h"

#include <utility>

namespace talver {

ScreenName::ScreenName(ISettings& settings, std::function<void(const std::string&)> startLobby,
                       std::string version)
    : settings_(settings), startLobby_(std::move(startLobby)), version_(std::move(version)) {
    txtVersion.Show(true);
    inputField.Show(true);
    btnNext.Show(true);
    OnCreate();
}

void ScreenName::OnCreate() {
    txtVersion.text = "Текущая версия программы: " + version_;
    inputField.text = settings_.GetOr(NAME_KEY, "");
    Touch();
    // Called by hand because no onChange handler is connected before Open; without it the button
    // would not match the stored name.
    OnValueChanged();  // as for any other change of the text
}

void ScreenName::Open() {
    if (screen.shown) return;
    screen.Show(true);
    Touch();
    OnEnable();
}

void ScreenName::Hide() {
    if (!screen.shown) return;
    screen.Show(false);
    Touch();
    OnDisable();
}

void ScreenName::OnEnable() {
    btnNext.onClick = [this] { OnClickButton(); };
    inputField.onChange = [this](const std::string&) { OnValueChanged(); };
}

void ScreenName::OnDisable() {
    btnNext.onClick = nullptr;
    inputField.onChange = nullptr;
}

void ScreenName::OnValueChanged() {
    // Called on every change of the entered text, which the screen shows.
    btnNext.enabled = !inputField.text.empty();
    Touch();
}

void ScreenName::OnClickButton() {
    const std::string name = inputField.text;
    // Stored first, because the callback leaves this screen.
    settings_.Set(NAME_KEY, name);
    if (startLobby_) startLobby_(name);
}

}  // namespace talver
