#pragma once
// The lobby screen as far as the match needs it: shown or hidden, opened fast or slow, and the
// notice it shows (the other player left or dropped out, a service error). Its revision moves
// with each of them.

#include <string>

#include "core/ui/Revisioned.h"
#include "core/ui/Widgets.h"

namespace talver {

class ScreenLobby : public Revisioned {
  public:
    Widget screen;            // the screen itself
    Label txtMessage;         // the last notice
    bool openedFast = false;  // how the lobby was last opened

    void Open(bool isFast) {
        Set(screen.shown, true);
        Set(openedFast, isFast);
    }
    void Hide() { Set(screen.shown, false); }
    void PrintError(const std::string& text) {
        Set(txtMessage.text, text);
        Set(txtMessage.shown, true);
    }
};

}  // namespace talver
