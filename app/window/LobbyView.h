#pragma once
// What the lobby screen shows, read from its view model for QML: the panels, the labels as rich
// text, the cancel button, the shown entries of the lobby list and the saved-game rows with
// their captions cut at the tabs into cells of a grid, and the direct endpoint setting.

#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <string>

namespace talver {

class Device;

class LobbyView {
  public:
    // The map QML binds to.
    static QVariantMap Read(const Device& d);
    // Moves whenever the screen or one of its entries changes.
    static uint64_t Revision(const Device& d);
    // A caption's lines, each cut at its runs of tabs into cells, every line padded with empty
    // cells to the longest; `columns` gets the number of cells of a line, `lines` the lines.
    static QVariantList Cells(const std::string& caption, int& columns, int& lines);
};

}  // namespace talver
