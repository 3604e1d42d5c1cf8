#pragma once
// `talver --screenshots DIR`: a scripted match of two devices in this process over the
// in-memory network, shown in the window, which writes one picture of each state into DIR:
// name.png, lobby.png (the lobby list of scripted services), lobby-saved.png (the saved games),
// main-movement.png, main-defender.png, main-regen.png, dialog.png, final.png, report.png (the
// battle report over the map, after a battle with a retreat and a destroyed piece), resume.png
// (the link to the other player lost: the overlay over the shaded map), each of the window's
// size.

#include <QString>
#include <string>

namespace talver {

class AppWindow;

class ScreenshotRun {
  public:
    // Returns the exit code: 0 when every picture was written. measure: the frame times of a
    // sweep over the whole map are printed too.
    static int Run(AppWindow& window, const QString& dir, bool measure);
};

}  // namespace talver
