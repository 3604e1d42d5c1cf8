#pragma once
// `talver --screenshots DIR`: a scripted match of two devices in this process over the
// in-memory network, shown in the window, which writes one picture of each state into DIR:
// name.png, lobby.png (the lobby list of scripted services), lobby-saved.png (the saved games),
// lobby-wait.png (waiting for the second player), lobby-direct.png (the direct connection),
// main-movement.png, hint-movement.png, hint-attack.png, hint-aviation.png and hint-regen.png
// (the first-match hint cards, each at its own phase), main-banner.png (the banner of the move
// coming to the player, in replacement), help.png (the rules and the map's legend), overview.png
// (the whole front), main-defender.png, main-regen.png, dialog.png, final.png, odds.png,
// history.png, replay.png, report.png (the battle report over the map, after a battle with a
// retreat and a destroyed piece), resume.png (the link to the other player lost: the overlay over
// the shaded map), computer.png and computer-match.png, and in an upright window portrait-main.png
// (the main screen as the match opens), each of the window's size.

#include <QString>
#include <string>

namespace talver {

class AppWindow;

class ScreenshotRun {
  public:
    // Returns the exit code: 0 when every picture was written. measure: the frame times of a
    // sweep over the whole map are printed too. checkLayout: every picture's texts are checked
    // (LayoutCheck), each fault printed as "layout NAME: ..."; any fault makes the code 1.
    static int Run(AppWindow& window, const QString& dir, bool measure, bool checkLayout = false);
};

}  // namespace talver
