/*
 * Turns the lobby's view model into one map for QML. Read walks the join and load buttons, drops
 * hidden ones, and has EntryMap build a map for each of the rest, with its caption cut into a grid
 * by Cells. Revision gives a number to compare with an earlier one before reading again.
 */
#include "app/window/LobbyView.h"

#include <QRegularExpression>
#include <algorithm>

#include "app/window/Markup.h"
#include "core/device/Device.h"

namespace talver {

namespace {

// `index` is the button's place in its own vector, so it still names the same button after hidden
// ones are left out.
QVariantMap EntryMap(const LobbyButton& b, int index) {
    int columns = 0, lines = 0;
    // Cells fills `columns` and `lines`, so it has to run before the map below reads them.
    const QVariantList cells = LobbyView::Cells(b.caption.text, columns, lines);
    return {{"index", index},
            {"cells", cells},
            {"columns", columns},
            {"lines", lines},
            {"sprite", QString::fromStdString(b.image.sprite)},
            {"pictureShown", b.image.shown}};
}

}  // namespace

// The cells come out flat, line after line. "A\t\tB\nC" gives A, B, C and an empty cell, with
// `columns` 2 and `lines` 2. An empty caption is one line of one empty cell.
QVariantList LobbyView::Cells(const std::string& caption, int& columns, int& lines) {
    static const QRegularExpression tabs("\t+");
    QList<QStringList> split;
    columns = 1;
    for (const QString& line : QString::fromStdString(caption).split('\n')) {
        split.push_back(line.split(tabs));
        columns = std::max(columns, static_cast<int>(split.back().size()));
    }
    lines = static_cast<int>(split.size());
    QVariantList cells;
    // Padding needs the longest line, known only after the first loop; without it a short line
    // would pull the next line's cells into its row.
    for (QStringList& line : split) {
        while (line.size() < columns) line.push_back(QString());
        for (const QString& cell : line) cells.push_back(cell);
    }
    return cells;
}

uint64_t LobbyView::Revision(const Device& d) {
    uint64_t sum = d.lobby.Revision();
    for (const LobbyButton& b : d.lobby.joinButtons) sum += b.Revision();
    for (const LobbyButton& b : d.lobby.loadButtons) sum += b.Revision();
    return sum;
}

QVariantMap LobbyView::Read(const Device& d) {
    const ScreenLobby& s = d.lobby;
    QVariantList entries, saved;
    for (std::size_t i = 0; i < s.joinButtons.size(); ++i) {
        const LobbyButton& b = s.joinButtons[i];
        // With buttons 0 and 2 shown, the list has two maps, carrying the indexes 0 and 2.
        if (b.entry.shown && b.holder.shown) entries.push_back(EntryMap(b, static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < s.loadButtons.size(); ++i) {
        const LobbyButton& b = s.loadButtons[i];
        if (!b.holder.shown) continue;
        QVariantMap row = EntryMap(b, static_cast<int>(i));
        // Delete buttons pair with load buttons by position; a row past the end of deleteButtons
        // shows none.
        row["deleteShown"] = i < s.deleteButtons.size() && s.deleteButtons[i].shown;
        saved.push_back(row);
    }
    const std::string port = d.settings.GetOr(NetConnection::DIRECT_PORT_KEY,
                                              std::to_string(NetConnection::DIRECT_PORT));
    return {
        {"message", MarkupToHtml(s.txtError.text)},
        {"messageShown", s.txtError.shown && !s.txtError.text.empty()},
        {"version", QString::fromStdString(s.txtVersion.text)},
        {"gameDate", MarkupToHtml(s.txtGameDate.text)},
        {"panLobby", s.panLobby.shown},
        {"panCreate", s.panCreate.shown},
        {"panLoad", s.panLoad.shown},
        {"panWait", s.panWait.shown},
        {"panDirect", s.panDirect.shown},
        {"cancelShown", s.btnCancelLobby.shown},
        {"lobbyRoute", d.netConnection.HasLobbyRoute()},
        {"entries", entries},
        {"saved", saved},
        {"directAddress", QString::fromStdString(d.settings.GetOr(NetConnection::DIRECT_ADDRESS_KEY,
                                                                  NetConnection::DIRECT_ADDRESS) +
                                                 ":" + port)}};
}

}  // namespace talver
