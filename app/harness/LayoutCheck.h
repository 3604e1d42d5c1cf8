#pragma once
// The texts of the window as a player sees them: no two visible texts of one screen or window
// overlap, and none is cut (elided or cut short, running out of the window, out of its box such
// as a button or a panel, or out of the scroll area it lives in), covered by a box of the same
// screen drawn over it (a button, a panel, a picture), shrunk by its panel's scale or fitted to
// its box below half its size, or wrapped inside a word (a word broken across lines, or wider
// than its line). Run on every screenshot with `talver --screenshots DIR --check-layout`, at
// every size and interface scale.

#include <QString>
#include <QStringList>

class QQuickWindow;

namespace talver {

class LayoutCheck {
  public:
    // One line per fault, naming the texts; empty when the window's texts all read well.
    static QStringList Faults(QQuickWindow& window);
};

}  // namespace talver
