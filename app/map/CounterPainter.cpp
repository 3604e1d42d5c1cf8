/*
 * Draws unit counters with QPainter in map units, where y grows upwards, so a QRectF's bottom() is
 * the edge seen uppermost and top() the lowest. A piece on the map is first reduced to a plain
 * Look, then painted as a face with its markers over it; a sample is painted from its id alone
 * through the scenario's table, and both ways share the same face code. StateKey packs the
 * changeable part of that look into one number for comparing. Apart from the text drawing, the
 * functions leave their pen and brush set on the painter, so each sets its own before it draws.
 */
#include "app/map/CounterPainter.h"

#include <QPainterPath>
#include <cmath>
#include <map>
#include <utility>

#include "core/data/Scenario.h"
#include "core/game/Token.h"
#include "core/screens/ScreenMain.h"

namespace talver {

namespace {

// The index is built on the first call and holds pointers, so Scenario::Tokens() has to refer to
// storage that outlives it. For a repeated id the later entry wins; an unknown id gives nullptr,
// which callers must check.
const ScenarioToken* Info(int id) {
    static const std::map<int, const ScenarioToken*> byId = [] {
        std::map<int, const ScenarioToken*> m;
        for (const ScenarioToken& t : Scenario::Tokens()) m[t.id] = &t;
        return m;
    }();
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

QColor Qc(Color c) {
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// Text drawn upright (the map's y axis points up) in the box, in map units.
void Text(QPainter& p, const QRectF& box, const QString& text, qreal px, bool bold, QColor colour) {
    p.save();
    // With the origin at the box's centre, the flip turns the glyphs upright and leaves the box
    // where it was. The save and restore around it keep the flip from reaching later drawing.
    p.translate(box.center());
    p.scale(1, -1);
    QFont f("DejaVu Sans");
    f.setPixelSize(static_cast<int>(px));
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()),
               Qt::AlignCenter, text);
    p.restore();
}

// A plane's silhouette within half-width w and half-height h of its centre, nose up (map y).
void Plane(QPainter& p, QPointF c, qreal w, qreal h, bool swept, QColor ink) {
    const qreal tipFront = swept ? -0.25 : 0.15, tipBack = swept ? -0.6 : -0.2;
    // The right half of the outline from nose to tail, as fractions of w and h. The first and last
    // points lie on the axis.
    const QPointF half[] = {{0, 1},        {0.12, 0.6},   {0.12, 0.3},  {1, tipFront}, {1, tipBack},
                            {0.12, -0.05}, {0.09, -0.62}, {0.4, -0.82}, {0.4, -1},     {0, -0.92}};
    QPolygonF shape;
    for (const QPointF& q : half) shape << c + QPointF(q.x() * w, q.y() * h);
    // The left half is the same points mirrored, walked back from tail to nose. The two axis
    // points are skipped so they aren't doubled: 10 points plus 8 mirrored ones make 18.
    for (int i = static_cast<int>(std::size(half)) - 2; i > 0; --i)
        shape << c + QPointF(-half[i].x() * w, half[i].y() * h);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(shape);
}

// The unit symbol in its frame: crossed lines for infantry, one diagonal for cavalry, a track
// for tanks, a dot for artillery, wings for aircraft (two pairs for composite units).
void Symbol(QPainter& p, const QRectF& r, ForceType type, QColor ink) {
    p.setPen(QPen(ink, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const bool air = type == ForceType::F || type == ForceType::B || type == ForceType::S;
    if (!air) p.drawRect(r);
    const QPointF c = r.center();
    switch (type) {
        case ForceType::I:
            p.drawLine(r.topLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomLeft());
            break;
        case ForceType::C:
            p.drawLine(r.bottomLeft(), r.topRight());
            break;
        case ForceType::T:
            // In the 112 by 70 frame this leaves a 76 by 42 track, whose radius of 20 makes the
            // ends nearly half circles.
            p.drawRoundedRect(r.adjusted(18, 14, -18, -14), 20, 20);
            break;
        case ForceType::A:
            p.setBrush(ink);
            p.drawEllipse(c, 16, 16);
            break;
        default: {
            // Aircraft seen from above, nose up: a fighter's wings swept back, a bomber's
            // straight and wide; a composite group is a fighter and a bomber side by side.
            const qreal w = r.width() / 2, h = r.height() / 2;
            if (type == ForceType::S) {
                // Each plane is half as wide as the box and sits 0.48 w off its centre, so the
                // pair spans 0.98 w to either side and the inner wingtips overlap by 0.04 w.
                Plane(p, c + QPointF(-w * 0.48, 0), w * 0.5, h, true, ink);
                Plane(p, c + QPointF(w * 0.48, 0), w * 0.5, h, false, ink);
            } else {
                Plane(p, c, w, h, type == ForceType::F, ink);
            }
            break;
        }
    }
}

// The counter's face: shadow, face, rim, the reduced band, the unit symbol and the figures.
void Face(QPainter& p, const QRectF& r, int id, bool isRKKA, ForceType type, bool isAvia,
          bool reduced) {
    const ScenarioToken* info = Info(id);
    QColor face = isRKKA ? QColor("#b8452f") : QColor("#5d6b78");
    if (reduced) face = face.lighter(135);
    const QColor ink = isRKKA ? QColor("#fff3e0") : QColor("#f4f6f8");
    // Shadow, face and rim.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    // Minus 12 in y is downwards here, so the shadow falls to the lower right; it must come before
    // the face, which covers the rest of it.
    p.drawRoundedRect(r.translated(12, -12), 18, 18);
    p.setBrush(face);
    p.setPen(QPen(QColor("#1e1e1e"), 6));
    p.drawRoundedRect(r, 18, 18);
    if (reduced) {
        // The reduced face: a pale band over the top.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawRect(QRectF(r.left() + 3, r.bottom() - 38, r.width() - 6, 32));
    }
    const qreal cx = r.center().x();
    // The offsets are fixed units and don't scale with r. The symbol takes 88 to 158 above the
    // lower edge, just clear of the figures, which take 8 to 84.
    Symbol(p, QRectF(cx - 56, r.top() + 88, 112, 70), type, ink);
    if (info) {
        const int force = reduced ? info->force_min : info->force;
        const std::optional<int> strike = reduced ? info->force_b_min : info->force_b;
        // Aircraft with a strike value show force and strike; the others, and aircraft without
        // one, show force and dist. The reduced side swaps in the minimum values, while dist stays
        // the same.
        QString figures = isAvia && strike ? QString("%1-%2").arg(force).arg(*strike)
                                           : QString("%1-%2").arg(force).arg(info->dist);
        Text(p, QRectF(r.left(), r.top() + 8, r.width(), 76), figures, 66, true, ink);
    }
}

// The markers in the counter's corners.
void PaintMarkers(QPainter& p, const QRectF& r, const CounterPainter::Markers& m) {
    // Moved and check share the upper right corner, so check is painted later and lies over the
    // triangle. Attacked is at the upper left, regen at the lower right.
    if (m.moved) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20, 150));
        p.drawPolygon(QPolygonF({r.bottomRight(), r.bottomRight() + QPointF(-70, 0),
                                 r.bottomRight() + QPointF(0, -70)}));
    }
    if (m.attacked) {
        p.setPen(QPen(QColor("#ffd400"), 10));
        p.drawLine(r.bottomLeft() + QPointF(14, -14), r.bottomLeft() + QPointF(64, -64));
        p.drawLine(r.bottomLeft() + QPointF(64, -14), r.bottomLeft() + QPointF(14, -64));
    }
    if (m.check) {
        const QPointF at = r.bottomRight() + QPointF(-4, -4);
        p.setPen(QPen(QColor("#101010"), 6));
        p.setBrush(Qc(m.checkColour));
        p.drawEllipse(at, 46, 46);
        p.setPen(QPen(QColor("#101010"), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({at + QPointF(-22, 0), at + QPointF(-6, -18), at + QPointF(24, 20)}));
    }
    if (m.regen) {
        const QPointF at = r.topRight() + QPointF(-36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#2e9e3a"));
        p.drawEllipse(at, 34, 34);
        p.setPen(QPen(Qt::white, 12));
        p.drawLine(at + QPointF(-18, 0), at + QPointF(18, 0));
        p.drawLine(at + QPointF(0, -18), at + QPointF(0, 18));
    }
}

}  // namespace

// The braces fill Look and Markers by position, so a field added or moved there must be matched
// here.
CounterPainter::Look CounterPainter::LookOf(const TokenPicture& piece) {
    const Token& t = piece.Piece();
    return {t.Id,
            t.IsRKKA,
            t.IsAvia,
            t.State == TokenState::Half,
            t.Type,
            {piece.panMoveDone.shown, piece.panAttackDone.shown, piece.panCheck.shown,
             piece.panCheck.color, piece.panRegenHint.shown}};
}

void CounterPainter::PaintCounter(QPainter& p, const TokenPicture& piece, QPointF centre) {
    PaintCounter(p, LookOf(piece), centre);
}

void CounterPainter::PaintCounter(QPainter& p, const Look& look, QPointF centre) {
    const QRectF r(centre.x() - SIZE / 2, centre.y() - SIZE / 2, SIZE, SIZE);
    Face(p, r, look.id, look.isRKKA, look.type, look.isAvia, look.reduced);
    PaintMarkers(p, r, look.markers);
}

void CounterPainter::PaintSample(QPainter& p, const QRectF& r, int id, bool reduced,
                                 const Markers& m) {
    PaintPiece(p, r, id, reduced);
    PaintMarkers(p, r, m);
}

// A piece missing from the scenario is still drawn: as infantry, with its side from SideOfPiece
// and without figures.
void CounterPainter::PaintPiece(QPainter& p, const QRectF& r, int id, bool reduced) {
    const ScenarioToken* info = Info(id);
    const ForceType type = info ? info->type : ForceType::I;
    const bool isAvia = type == ForceType::F || type == ForceType::B || type == ForceType::S;
    Face(p, r, id, (info ? info->side : SideOfPiece(id)) == Side::RKKA, type, isAvia, reduced);
}

// The counter's square alone: the shadow reaches 12 units past it, and the check disc with its rim
// 45 past the upper right corner.
QRectF CounterPainter::Bounds(Vector3 position) {
    return {position.x - SIZE / 2, position.y - SIZE / 2, SIZE, SIZE};
}

QRectF CounterPainter::Placed(Vector3 position, bool over) {
    if (!over) return Bounds(position);
    const qreal side = SIZE * OVER_SCALE;
    // Centred past the counter's upper right corner, within the hex.
    const QPointF c(position.x + SIZE * 0.42, position.y + SIZE * 0.36);
    return {c.x() - side / 2, c.y() - side / 2, side, side};
}

// Sixteen bits of id, five flags and, with the check shown, 24 bits of colour make at most 45
// bits. Id 5, reduced and moved, gives 5, 11, 23, 46, 92, 184. Side and type are not in the key,
// so a change in them alone goes unnoticed; anything new that alters the picture needs its own
// bits.
uint64_t CounterPainter::StateKey(const TokenPicture& piece) {
    const Token& t = piece.Piece();
    // Rounds to the nearest step, so 0.5 becomes 128. The mask keeps a value outside 0 to 1 from
    // spilling into its neighbours, though it wraps.
    auto byte = [](float v) { return static_cast<uint64_t>(std::lround(v * 255)) & 0xff; };
    const Color c = piece.panCheck.color;
    uint64_t key = static_cast<uint64_t>(t.Id) & 0xffff;
    key = key << 1 | (t.State == TokenState::Half ? 1 : 0);
    key = key << 1 | (piece.panMoveDone.shown ? 1 : 0);
    key = key << 1 | (piece.panAttackDone.shown ? 1 : 0);
    key = key << 1 | (piece.panRegenHint.shown ? 1 : 0);
    key = key << 1 | (piece.panCheck.shown ? 1 : 0);
    // A hidden check's colour is left out, so changing it doesn't change the key.
    if (piece.panCheck.shown) key = key << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    return key;
}

void CounterPainter::PaintOrientir(QPainter& p, QPointF at) {
    p.setPen(QPen(QColor("#f0d000"), 14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 60, 60);
}

void CounterPainter::PaintNamed(QPainter& p, QPointF at) {
    const qreal half = SIZE / 2 + 24;
    const QRectF frame(at.x() - half, at.y() - half, 2 * half, 2 * half);
    p.setBrush(Qt::NoBrush);
    // The wide dark stroke goes first and the narrower yellow one over it, which leaves 7 units of
    // dark edge on both sides. The frame's line runs 24 outside the counter, so the 30 wide stroke
    // stays 9 clear of it.
    for (const auto& [colour, width] :
         {std::pair{QColor("#1d2329"), 30.0}, {QColor("#ffd75e"), 16.0}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRoundedRect(frame, 18, 18);
    }
}

}  // namespace talver
