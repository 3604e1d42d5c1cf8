#include "app/window/ReportModel.h"

#include <algorithm>
#include <string>

#include "app/window/DeviceModel.h"
#include "app/window/Markup.h"
#include "core/device/Device.h"
#include "core/game/BattleTexts.h"
#include "core/screens/WindowResult.h"

namespace talver {

namespace {

struct Picture {
    int token = 0;
    bool half = false;
};

// An atlas name of a piece: its id, followed by "h" for the reduced face.
Picture ParsePicture(const std::string& sprite) {
    Picture p;
    std::size_t digits = 0;
    while (digits < sprite.size() && digits < 6 && sprite[digits] >= '0' && sprite[digits] <= '9')
        p.token = p.token * 10 + (sprite[digits++] - '0');
    p.half = sprite.substr(digits) == "h";
    return p;
}

// A line of the report as rich text. Each line stands on its own row, which ends the line
// already: one line break at its very end would only add an empty line below it.
QString LineHtml(const std::string& text) {
    const bool endsLine = !text.empty() && text.back() == '\n';
    return MarkupToHtml(endsLine ? text.substr(0, text.size() - 1) : text);
}

}  // namespace

ReportModel::ReportModel(DeviceModel& device, QObject* parent) : QObject(parent), device_(device) {
    connect(&device_, &DeviceModel::synced, this, &ReportModel::Sync);
}

WindowResult* ReportModel::Window() const {
    Device* d = device_.GetDevice();
    return d ? &d->result : nullptr;
}

bool ReportModel::close() {
    WindowResult* w = Window();
    return w && w->btnOk.Press();
}

std::vector<ReportRow> ReportModel::Rows(const WindowResult& w) {
    using Kind = WindowResult::ReportEntry::Kind;
    std::vector<ReportRow> rows;
    bool afterPicture = false;  // the last element was a pictogram still waiting for its text
    int typingRow = -1;
    for (const auto& entry : w.reportOrder) {
        if (!w.Element(entry).shown) continue;
        const auto index = static_cast<std::size_t>(entry.index);
        if (entry.kind == Kind::Line) {
            const Label& line = w.outputLines[index];
            if (line.text.empty()) continue;
            if (!afterPicture) rows.emplace_back();
            rows.back().text = LineHtml(line.text);
            rows.back().named = BattleTexts::NamedPiece(line.text).value_or(0);
            typingRow = static_cast<int>(rows.size()) - 1;
            afterPicture = false;
            continue;
        }
        afterPicture = false;
        ReportRow row;
        if (entry.kind == Kind::Pictogram) {
            const Pictogram& cell = w.pictograms[index];
            const Picture left = ParsePicture(cell.leftToken.sprite);
            row.kind = ReportRow::Piece;
            row.token = left.token;
            row.leftHalf = left.half;
            row.rightHalf = ParsePicture(cell.rightToken.sprite).half;
            row.cross = cell.cross.shown;
            row.escape = cell.escape.shown;
            afterPicture = true;
        } else {
            row.kind = ReportRow::Grid;
            for (const Pictogram& cell : w.singlePictograms) {
                if (!cell.shown || cell.IsEmpty()) continue;
                const Picture p = ParsePicture(cell.leftToken.sprite);
                row.cells.push_back(QVariantMap{{"token", p.token}, {"half", p.half}});
            }
        }
        rows.push_back(std::move(row));
    }
    // The line the typewriter is on is the last one it started.
    if (w.isExecute && typingRow >= 0) rows[static_cast<std::size_t>(typingRow)].typing = true;
    return rows;
}

void ReportModel::Sync() {
    const WindowResult* w = Window();
    if (w == readDevice_ && (!w || w->Revision() == revision_)) return;
    readDevice_ = w;
    if (!w) {
        shown_ = false;
        named_ = false;
        entries_.Update({});
        emit changed();
        return;
    }
    revision_ = w->Revision();
    shown_ = w->window.shown;
    opacity_ = w->opacity;
    rkka_ = w->generalRKKA.shown;
    typing_ = w->isExecute || !w->queue.empty();
    queued_ = static_cast<int>(w->queue.size());
    std::vector<ReportRow> rows = Rows(*w);
    named_ = std::any_of(rows.begin(), rows.end(), [](const ReportRow& r) { return r.named > 0; });
    entries_.Update(std::move(rows));
    emit changed();
}

}  // namespace talver
