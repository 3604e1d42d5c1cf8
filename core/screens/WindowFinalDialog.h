#pragma once
// A text-entry dialog: a prompt beside the portrait of the player's general, an input and a
// button that hands the entered text to an action.

#include <functional>
#include <string>

#include "core/screens/WindowFade.h"
#include "core/ui/Widgets.h"

namespace talver {

class WindowFinalDialog : public WindowFade {
  public:
    // isRKKA_OnPC: whether this device's player commands the Red Army (chooses the portrait).
    WindowFinalDialog(FrameLoop& frames, std::function<bool()> isRKKA_OnPC);

    Label outputText;                   // the prompt
    TextInput inputField;               // the entered text
    Image generalRKKA, generalGermany;  // the portrait of the player's general
    Button btn;                         // confirms; enabled while the input is not empty
    std::function<void(const std::string&)> functionYes;  // receives the entered text

    // Shows the prompt and fades in.
    void Open(const std::string& text, std::function<void(const std::string&)> functionYes);
    // Enables the button exactly when the input is not empty.
    void OnValueChanged();
    // Hides the window at once, without fading, and hands the text to the action.
    void OnClickButton();

  protected:
    // Connects the button and the input, and enables the button by the input's present text.
    void OnEnable() override;
    void OnDisable() override;

  private:
    std::function<bool()> isRKKA_OnPC_;
};

}  // namespace talver
