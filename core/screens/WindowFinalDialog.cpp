/*
 * Takes one text from the player: opening shows the prompt and fades in, each edit re-evaluates
 * the button, and a click hides the window at once and passes the text on.
 */
#include "core/screens/WindowFinalDialog.h"

#include <utility>

namespace talver {

WindowFinalDialog::WindowFinalDialog(FrameLoop& frames, std::function<bool()> isRKKA_OnPC)
    : WindowFade(frames), isRKKA_OnPC_(std::move(isRKKA_OnPC)) {
    inputField.Show(true);
    btn.Show(true);
}

void WindowFinalDialog::Open(const std::string& text, std::function<void(const std::string&)> yes) {
    outputText.text = text;
    outputText.Show(true);
    functionYes = std::move(yes);
    const bool isRKKA = isRKKA_OnPC_ && isRKKA_OnPC_();
    generalRKKA.Show(isRKKA);
    generalGermany.Show(!isRKKA);
    Touch();
    WindowFade::Open(false);
}

void WindowFinalDialog::OnValueChanged() {
    Set(btn.enabled, !inputField.text.empty());
}

void WindowFinalDialog::OnClickButton() {
    // The text is copied before the window hides and the action runs. An empty functionYes
    // converts to an empty std::function, so the window just hides.
    Close<std::string>(functionYes, inputField.text, true);
}

void WindowFinalDialog::OnEnable() {
    btn.onClick = [this] { OnClickButton(); };
    inputField.onChange = [this](const std::string&) { OnValueChanged(); };
    OnValueChanged();
}

void WindowFinalDialog::OnDisable() {
    btn.onClick = nullptr;
    inputField.onChange = nullptr;
}

}  // namespace talver
