#pragma once
// The rows of the battle report as QML lists them, top to bottom: a line of text, a piece's
// double pictogram with the line beside it, or the grid of the attacking pieces. Update() keeps
// the rows that stayed and tells the view only what changed, so a line being typed is one row
// changing from frame to frame.

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>
#include <vector>

namespace talver {

struct ReportRow {
    enum Kind { Line, Piece, Grid };
    Kind kind = Line;
    QString text;                              // rich text; beside the pictogram for a piece
    bool typing = false;                       // the typewriter is on this row's text
    int token = 0;                             // a piece: its id
    int named = 0;                             // the piece the text names; 0 for none
    bool leftHalf = false, rightHalf = false;  // a piece: reduced before / after
    bool cross = false, escape = false;        // a piece: destroyed / retreated
    QVariantList cells;                        // the grid: {token, half} of each attacking piece
    bool operator==(const ReportRow&) const = default;
};

class ReportEntries : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TextRole,
        TypingRole,
        TokenRole,
        LeftHalfRole,
        RightHalfRole,
        CrossRole,
        EscapeRole,
        CellsRole,
        NamedRole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows now: rows that kept their kind are changed in place, new ones appended, and the
    // whole list reset when an earlier row changed its kind or rows went away.
    void Update(std::vector<ReportRow> rows);
    const std::vector<ReportRow>& Rows() const { return rows_; }

  private:
    std::vector<ReportRow> rows_;
};

}  // namespace talver
