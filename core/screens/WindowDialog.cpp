/*
 * Asks a question or shows a message and takes a single answer. Opening stores both actions, picks
 * the portrait, restarts the fade-in and arms the buttons. A click disarms both buttons first,
 * then gives its action to the fade-out, which runs it a frame later.
 */
#include "core/screens/WindowDialog.h"

#include <utility>

namespace talver {

WindowDialog::WindowDialog(FrameLoop& frames, AudioManager& audio,
                           std::function<bool()> isRKKA_OnPC)
    : WindowFade(frames), audio_(audio), isRKKA_OnPC_(std::move(isRKKA_OnPC)) {
    btnYes.Show(true);
}

void WindowDialog::Open(const std::string& text, bool isBtnNo, std::function<void()> yes,
                        std::function<void()> no) {
    outputText.text = text;
    outputText.Show(true);
    functionYes = std::move(yes);
    functionNo = std::move(no);
    btnNo.Show(isBtnNo);
    const bool isRKKA = isRKKA_OnPC_ && isRKKA_OnPC_();
    generalRKKA.Show(isRKKA);
    generalGermany.Show(!isRKKA);
    Touch();
    WindowFade::Open(false);
    Connect();  // also when it was shown already and had been answered
}

void WindowDialog::OnClickYes() {
    Disconnect();  // one answer per question
    audio_.PlaySoundEvent(SoundEvents::StopTotal);
    // The action is passed as a copy, so it still runs if a new Open replaces functionYes before
    // its frame comes.
    FadeOut(functionYes);
}

void WindowDialog::OnClickNo() {
    Disconnect();
    FadeOut(functionNo);
}

void WindowDialog::OnEnable() {
    Connect();
}

void WindowDialog::OnDisable() {
    Disconnect();
}

void WindowDialog::Connect() {
    btnYes.onClick = [this] { OnClickYes(); };
    btnNo.onClick = [this] { OnClickNo(); };
}

void WindowDialog::Disconnect() {
    btnYes.onClick = nullptr;
    btnNo.onClick = nullptr;
}

}  // namespace talver
