/*
 * Paints one entry of the map's legend, chosen by name, with the same painters that the map's look
 * comes from. Marks turns a name into a LegendMark, a recipe of ground, overlay, counter and
 * marks; paint looks the recipe up and draws its layers from the bottom up around the map origin,
 * scaled to the item. An unknown name leaves the item empty.
 */
#include "app/map/MapLegendItem.h"

#include <QPainter>
#include <map>

#include "app/map/CounterPainter.h"
#include "app/map/TerrainPainter.h"
#include "core/data/Scenario.h"
#include "core/game/Functions.h"
#include "core/screens/HexPicture.h"
#include "core/screens/TokenPicture.h"

namespace talver {

namespace {

using Feature = TerrainPainter::Feature;
using Markers = CounterPainter::Markers;

// The first piece of the scenario of that side and kind.
int SamplePiece(Side side, ForceType type) {
    for (const ScenarioToken& t : Scenario::Tokens()) {
        if (t.side == side && t.type == type) return t.id;
    }
    // Without a match a fixed id is returned, never 0, because 0 in LegendMark means no counter.
    return side == Side::RKKA ? 1 : 200;
}

// The table below fills this by position, so the order of the fields matters: {Feature::Plain,
// HexTypes::Off, rkka, true} sets ground, overlay, piece and reduced. Fields left out keep these
// defaults.
struct LegendMark {
    Feature ground = Feature::Plain;
    HexTypes overlay = HexTypes::Off;
    int piece = 0;  // 0: no counter
    bool reduced = false;
    Markers markers{};
    bool named = false, orientir = false;
};

const std::map<QString, LegendMark>& Marks() {
    // Built once, at the first lookup, so the scenario's tokens must be available by then; the
    // sample pieces chosen stay the same afterwards.
    static const std::map<QString, LegendMark> marks = [] {
        const int rkka = SamplePiece(Side::RKKA, ForceType::I);
        const int germany = SamplePiece(Side::Germany, ForceType::I);
        std::map<QString, LegendMark> m;
        m["plain"] = {};
        m["road"] = {Feature::Road};
        m["village"] = {Feature::Village};
        m["city"] = {Feature::City};
        m["fort"] = {Feature::Fort};
        m["honour"] = {Feature::Honour};
        m["reinforcement-rkka"] = {Feature::ReinforcementRkka};
        m["reinforcement-germany"] = {Feature::ReinforcementGermany};
        m["lit"] = {Feature::Plain, HexTypes::Available};
        m["selected"] = {Feature::Plain, HexTypes::Selected};
        m["target"] = {Feature::Plain, HexTypes::Attacked};
        m["dark"] = {Feature::Plain, HexTypes::Dark};
        m["rkka"] = {Feature::Plain, HexTypes::Off, rkka};
        m["germany"] = {Feature::Plain, HexTypes::Off, germany};
        m["tank"] = {Feature::Plain, HexTypes::Off, SamplePiece(Side::Germany, ForceType::T)};
        m["artillery"] = {Feature::Plain, HexTypes::Off, SamplePiece(Side::RKKA, ForceType::A)};
        m["cavalry"] = {Feature::Plain, HexTypes::Off, SamplePiece(Side::RKKA, ForceType::C)};
        m["fighter"] = {Feature::Plain, HexTypes::Off, SamplePiece(Side::RKKA, ForceType::F)};
        m["bomber"] = {Feature::Plain, HexTypes::Off, SamplePiece(Side::Germany, ForceType::B)};
        m["composite"] = {Feature::Plain, HexTypes::Off, SamplePiece(Side::RKKA, ForceType::S)};
        m["reduced"] = {Feature::Plain, HexTypes::Off, rkka, true};
        LegendMark moved{Feature::Plain, HexTypes::Off, rkka};
        moved.markers.moved = true;
        m["moved"] = moved;
        LegendMark attacked{Feature::Plain, HexTypes::Off, germany};
        attacked.markers.attacked = true;
        m["attacked"] = attacked;
        // The three ticks differ only in colour. The first entry spells out std::pair so that the
        // list's element type can be deduced for the bare braces after it.
        for (const auto& [name, colour] : {std::pair{"check-on", TokenPicture::colCheckOn},
                                           {"check-off", TokenPicture::colCheckOff},
                                           {"check-centre", TokenPicture::colCheckCenter}}) {
            LegendMark check{Feature::Plain, HexTypes::Off, rkka};
            check.markers.check = true;
            check.markers.checkColour = colour;
            m[name] = check;
        }
        // The hint is shown on a reduced counter in a selected hex, hence both the overlay and the
        // true.
        LegendMark regen{Feature::Plain, HexTypes::Selected, rkka, true};
        regen.markers.regen = true;
        m["regen"] = regen;
        LegendMark named{Feature::Plain, HexTypes::Off, germany};
        named.named = true;
        m["named"] = named;
        LegendMark orientir{};
        orientir.orientir = true;
        m["orientir"] = orientir;
        return m;
    }();
    return marks;
}

}  // namespace

MapLegendItem::MapLegendItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void MapLegendItem::SetMark(const QString& mark) {
    // An unchanged name neither repaints nor signals, which also stops a binding from going round
    // in circles.
    if (mark == mark_) return;
    mark_ = mark;
    update();
    emit markChanged();
}

bool MapLegendItem::Known(const QString& mark) {
    // Uses count and not the index operator, which would need a changeable map and add the unknown
    // name.
    return Marks().count(mark) != 0;
}

void MapLegendItem::paint(QPainter* painter) {
    const auto it = Marks().find(mark_);
    if (it == Marks().end() || width() <= 0 || height() <= 0) return;
    const LegendMark& m = it->second;
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    // Nearly one hex fills the item (its corners cut); map units have y upward.
    const qreal half = Functions::HexHeight * 0.45;
    // The shorter side decides, so the square fits whole. Were a hex 300 units high, half would be
    // 135 and an item of 54 x 80 pixels would get k = 54 / 270 = 0.2.
    const qreal k = std::min(width(), height()) / (2 * half);
    // Puts the map origin at the item's centre and turns y upward. The last argument combines this
    // with the painter's present transform, which would otherwise be lost.
    p.setTransform(QTransform(k, 0, 0, -k, width() / 2, height() / 2), true);
    // Set after the transform, because the rectangle is in map units; it keeps the ground inside
    // the square when the item is not square.
    p.setClipRect(QRectF(-half, -half, 2 * half, 2 * half));
    TerrainPainter::PaintSample(p, {0, 0}, m.ground);
    if (m.overlay != HexTypes::Off)
        TerrainPainter::PaintOverlay(p, {0, 0}, HexPicture::ColorOf(m.overlay));
    constexpr qreal side = CounterPainter::SIZE;
    // The counter is centred on the origin like the hex, and comes after the overlay so that the
    // tint stays beneath it.
    if (m.piece != 0)
        CounterPainter::PaintSample(p, QRectF(-side / 2, -side / 2, side, side), m.piece, m.reduced,
                                    m.markers);
    if (m.named) CounterPainter::PaintNamed(p, {0, 0});
    if (m.orientir) CounterPainter::PaintOrientir(p, {0, 0});
}

}  // namespace talver
