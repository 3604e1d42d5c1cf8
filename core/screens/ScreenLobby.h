#pragma once
// The lobby screen as far as the match needs it: shown or hidden, opened fast or slow, and the
// notice it shows (the other player left or dropped out, a service error).

#include <string>

#include "core/ui/Widgets.h"

namespace talver {

class ScreenLobby {
  public:
    Widget screen;            // the screen itself
    Label txtMessage;         // the last notice
    bool openedFast = false;  // how the lobby was last opened

    void Open(bool isFast) {
        screen.shown = true;
        openedFast = isFast;
    }
    void Hide() { screen.shown = false; }
    void PrintError(const std::string& text) {
        txtMessage.text = text;
        txtMessage.shown = true;
    }
};

}  // namespace talver
