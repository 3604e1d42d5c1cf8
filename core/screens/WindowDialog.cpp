/*
 * Shows one question or message at a time and holds back further messages until a pending answer
 * has been dealt with. Open stores the text and actions; a click disconnects the buttons and fades
 * out with the action wrapped by ThenTold. The flag awaitsAnswer_ and the text told_ link Tell,
 * Open and that wrapper.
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
                        std::function<void()> no, std::vector<int> named) {
    // A single-button message with a yes-action also counts as awaiting an answer.
    awaitsAnswer_ = isBtnNo || yes != nullptr;
    pieces = std::move(named);
    outputText.text = text;
    // A plain message takes the held text along; a question leaves it for later.
    if (!awaitsAnswer_ && !told_.empty()) {
        outputText.text += "\n\n" + told_;
        told_.clear();
    }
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
    // The action is passed as a copy, so it may call Open and replace functionYes while it runs.
    FadeOut(ThenTold(functionYes));
}

void WindowDialog::OnClickNo() {
    Disconnect();
    FadeOut(ThenTold(functionNo));
}

std::function<void()> WindowDialog::ThenTold(std::function<void()> action) {
    if (!awaitsAnswer_) return action;
    return [this, action = std::move(action)] {
        // Cleared before the action so that a Tell inside it shows at once: with "A" held, telling
        // "B" opens "B" followed by "A".
        awaitsAnswer_ = false;
        if (action) action();
        // The action asked something itself: that is answered first.
        if (told_.empty() || AwaitsAnswer()) return;
        std::string text = std::move(told_);
        // Emptied before Open, which would otherwise append the same text again.
        told_.clear();
        Open(text, false, {}, {});
    };
}

void WindowDialog::Tell(const std::string& text) {
    if (AwaitsAnswer()) {
        told_ = told_.empty() ? text : told_ + "\n\n" + text;
        return;
    }
    // A message already fading out has been answered, so the new text replaces it.
    if (window.shown && !IsFadingOut()) {
        Open(outputText.text + "\n\n" + text, false, {}, {});
        return;
    }
    Open(text, false, {}, {});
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
