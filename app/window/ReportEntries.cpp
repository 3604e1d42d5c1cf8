/*
 * Serves the report's rows to QML as a flat list model. Update compares the new rows with those
 * held and picks the smallest notice that fits: nothing, single changed rows, appended rows or a
 * full reset. The views then read the rows back through data, under the names that roleNames
 * gives.
 */
#include "app/window/ReportEntries.h"

#include <utility>

namespace talver {

namespace {

QString KindName(ReportRow::Kind kind) {
    switch (kind) {
        case ReportRow::Piece:
            return "piece";
        case ReportRow::Grid:
            return "grid";
        case ReportRow::Line:
            break;
    }
    return "line";
}

}  // namespace

int ReportEntries::rowCount(const QModelIndex& parent) const {
    // A row has no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ReportEntries::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const ReportRow& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case KindRole:
            return KindName(r.kind);
        case TextRole:
            return r.text;
        case TypingRole:
            return r.typing;
        case TokenRole:
            return r.token;
        case LeftHalfRole:
            return r.leftHalf;
        case RightHalfRole:
            return r.rightHalf;
        case CrossRole:
            return r.cross;
        case EscapeRole:
            return r.escape;
        case CellsRole:
            return r.cells;
        case NamedRole:
            return r.named;
        default:
            return {};
    }
}

QHash<int, QByteArray> ReportEntries::roleNames() const {
    // QML sees CrossRole and EscapeRole as `crossed` and `escaped`, unlike the field names.
    return {{KindRole, "kind"},     {TextRole, "text"},         {TypingRole, "typing"},
            {TokenRole, "token"},   {LeftHalfRole, "leftHalf"}, {RightHalfRole, "rightHalf"},
            {CrossRole, "crossed"}, {EscapeRole, "escaped"},    {CellsRole, "cells"},
            {NamedRole, "named"}};
}

void ReportEntries::Update(std::vector<ReportRow> rows) {
    // Holds while the old rows' kinds are a prefix of the new ones'. An empty model passes, so its
    // first rows are appended; a shorter new list fails and resets.
    bool sameStart = rows.size() >= rows_.size();
    for (std::size_t i = 0; sameStart && i < rows_.size(); ++i) {
        sameStart = rows[i].kind == rows_[i].kind;
    }
    if (!sameStart) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Equal rows send no signal, so their delegates are left alone.
        if (rows_[i] == rows[i]) continue;
        rows_[i] = rows[i];
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
    if (rows.size() == rows_.size()) return;
    // The range is inclusive and must be announced before rows_ grows: going from 3 rows to 5
    // announces 3 to 4.
    beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), rows.begin() + static_cast<std::ptrdiff_t>(rows_.size()), rows.end());
    endInsertRows();
}

}  // namespace talver
