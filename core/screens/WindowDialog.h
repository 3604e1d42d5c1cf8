#pragma once
// The program's one question-and-message window: a text beside the portrait of the player's
// general, a "yes" button and an optional "no" button, each with its own action.

#include <functional>
#include <string>
#include <vector>

#include "core/screens/AudioManager.h"
#include "core/screens/WindowFade.h"
#include "core/ui/Widgets.h"

namespace talver {

class WindowDialog : public WindowFade {
  public:
    // isRKKA_OnPC: whether this device's player commands the Red Army (chooses the portrait).
    WindowDialog(FrameLoop& frames, AudioManager& audio, std::function<bool()> isRKKA_OnPC);

    Label outputText;                   // the question or message, with markup
    Image generalRKKA, generalGermany;  // the portrait of the player's general
    Button btnYes;                      // always shown; the single button of a message
    Button btnNo;                       // shown for questions only
    std::function<void()> functionYes;  // run when "yes" is pressed; may be empty
    std::function<void()> functionNo;   // run when "no" is pressed; may be empty
    std::vector<int> pieces;            // the pieces the text names, marked on the map

    // Shows the text with the buttons and fades in. Opening it again while it is shown replaces
    // the text and the actions and restarts the fade-in: only the last question is answered.
    // `named`: the pieces of the map the text is about.
    void Open(const std::string& text, bool isBtnNo, std::function<void()> functionYes,
              std::function<void()> functionNo, std::vector<int> named = {});
    // "Yes": stops both effect sources and fades out; the yes-action runs one frame later.
    // A question is answered once: both buttons are inert from then until the next Open.
    void OnClickYes();
    // "No": fades out; the no-action runs one frame later. The sounds go on.
    void OnClickNo();
    // A message for the player that never cuts short what waits for an answer (a question, or
    // a message whose button does something): shown at once when nothing is shown, added to a
    // plain message that is, and otherwise once the answer's action has run (after the
    // answer to a question that action asks in turn).
    void Tell(const std::string& text);

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void Connect();
    void Disconnect();
    // The answer's action, followed by what was told while it was awaited.
    std::function<void()> ThenTold(std::function<void()> action);
    // Whether what is shown waits for its answer and that answer's action.
    bool AwaitsAnswer() const { return awaitsAnswer_ && window.shown; }

    AudioManager& audio_;
    std::function<bool()> isRKKA_OnPC_;
    bool awaitsAnswer_ = false;  // a question or an action is shown, its action not yet run
    std::string told_;           // told while an answer was awaited
};

}  // namespace talver
