/*
 * Draws stars, crosses, flags and round badges from shapes laid out in fixed design boxes, layered
 * back to front. Each public painter opens an ArtFrame, so its coordinates are design units and
 * the painter's state returns at the end. The painters nest: the grey flag and the badges call
 * MilitaryCross or Star with a rectangle in their own units, and the inner frame scales within the
 * outer one.
 */
#include "app/art/EmblemPainter.h"

#include <QPainterPath>
#include <cmath>

#include "app/art/ArtFrame.h"

namespace talver {

namespace {

const QColor kStarLight("#e23a2c"), kStarDark("#a9170f"), kGold("#f2c341");
const QColor kRed("#c4281c"), kFieldGrey("#7b8270"), kCream("#f4ecd8"), kInk("#1e1e1e");

QPainterPath CrossPath(QPointF c, qreal half, qreal arm) {
    QPainterPath path;
    path.addPolygon(EmblemPainter::CrossPolygon(c, half, arm));
    // addPolygon leaves the outline open; without this the pen would skip the left edge of the top
    // arm.
    path.closeSubpath();
    return path;
}

// The waving cloth of a 300x200 flag: edges curved a little, the fly lower than the hoist.
QPainterPath Cloth() {
    QPainterPath path(QPointF(4, 6));
    path.cubicTo(QPointF(90, -6), QPointF(200, 18), QPointF(296, 4));
    path.lineTo(QPointF(296, 192));
    path.cubicTo(QPointF(200, 206), QPointF(90, 182), QPointF(4, 194));
    path.closeSubpath();
    return path;
}

// Soft folds across the cloth, following its wave.
void Folds(QPainter& p, const QPainterPath& cloth) {
    p.save();
    p.setClipPath(cloth);
    p.setPen(Qt::NoPen);
    for (const auto& [x, dark] : {std::pair{70.0, true}, {150.0, false}, {230.0, true}}) {
        p.setBrush(dark ? QColor(0, 0, 0, 34) : QColor(255, 255, 255, 30));
        // The ellipses run from y -20 to 220, past the cloth at both ends, and the clip trims them
        // to its edge.
        p.drawEllipse(QRectF(x - 26, -20, 52, 240));
    }
    p.restore();
}

}  // namespace

QPolygonF EmblemPainter::CrossPolygon(QPointF c, qreal half, qreal arm) {
    const qreal a = arm / 2, h = half;
    QPolygonF cross({{-a, -h},
                     {a, -h},
                     {a, -a},
                     {h, -a},
                     {h, a},
                     {a, a},
                     {a, h},
                     {-a, h},
                     {-a, a},
                     {-h, a},
                     {-h, -a},
                     {-a, -a}});
    cross.translate(c);
    return cross;
}

QPolygonF EmblemPainter::StarPolygon(QPointF c, qreal outer, qreal inner) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Corners are 36 degrees apart, starting straight up and going clockwise because y grows
        // downwards; even ones are tips, odd ones notches.
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal rad = i % 2 == 0 ? outer : inner;
        star << c + QPointF(rad * std::cos(a), rad * std::sin(a));
    }
    return star;
}

void EmblemPainter::Star(QPainter& p, const QRectF& r, bool rim) {
    ArtFrame frame(p, r, 100, 100);
    // The centre sits below the middle because the lower tips reach only 48 * cos 36 = 38.8 units
    // down, against 48 up.
    const QPointF c(50, 53);
    const QPolygonF star = StarPolygon(c, 48, 19);
    if (rim) {
        // The facets drawn next cover the inner half of this pen, which leaves 2.5 units of gold
        // outside the star's edges.
        p.setPen(QPen(kGold, 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(kGold);
        p.drawPolygon(star);
    }
    // Each point is a ridge: the half clockwise of it light, the other half dark.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 10; i += 2) {
        // For the top tip, i = 0, the notch before it is corner 9, hence the wrap.
        const QPointF tip = star[i], before = star[(i + 9) % 10], after = star[i + 1];
        p.setBrush(kStarDark);
        p.drawPolygon(QPolygonF({c, before, tip}));
        p.setBrush(kStarLight);
        p.drawPolygon(QPolygonF({c, tip, after}));
    }
}

void EmblemPainter::MilitaryCross(QPainter& p, const QRectF& r) {
    ArtFrame frame(p, r, 100, 100);
    const QPointF c(50, 50);
    p.setPen(QPen(kInk, 2.5));
    p.setBrush(Qt::white);
    p.drawPath(CrossPath(c, 48, 38));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#111111"));
    // The smaller black cross leaves white borders of (38 - 20) / 2 = 9 units beside the arms and
    // 48 - 41 = 7 at their ends.
    p.drawPath(CrossPath(c, 41, 20));
}

void EmblemPainter::FlagRkka(QPainter& p, const QRectF& r) {
    ArtFrame frame(p, r, 300, 200);
    const QPainterPath cloth = Cloth();
    p.setPen(QPen(QColor("#5a0f09"), 3));
    p.setBrush(kRed);
    p.drawPath(cloth);
    Folds(p, cloth);
    // The gold star near the hoist, with a gold edge along the hoist.
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawPolygon(StarPolygon(QPointF(112, 104), 66, 26));
    p.setBrush(QColor("#d9a62b"));
    p.drawRect(QRectF(4, 6, 10, 188));
}

void EmblemPainter::FlagGermany(QPainter& p, const QRectF& r) {
    ArtFrame frame(p, r, 300, 200);
    const QPainterPath cloth = Cloth();
    p.setPen(QPen(QColor("#2f3329"), 3));
    p.setBrush(kFieldGrey);
    p.drawPath(cloth);
    Folds(p, cloth);
    p.setPen(QPen(QColor("#c9cdbf"), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(18, 20, 264, 162));
    // The rectangle is in flag units: 150 for a box of 100 enlarges the cross 1.5 times, centred
    // on (150, 100).
    MilitaryCross(p, QRectF(75, 25, 150, 150));
}

void EmblemPainter::Side(QPainter& p, const QRectF& r, bool rkka) {
    ArtFrame frame(p, r, 100, 100);
    p.setPen(QPen(kInk, 2));
    p.setBrush(rkka ? QColor("#b8452f") : QColor("#5d6b78"));
    p.drawEllipse(QPointF(50, 50), 48, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(kCream);
    p.drawEllipse(QPointF(50, 50), 38, 38);
    if (rkka) {
        Star(p, QRectF(19, 19, 62, 62));
    } else {
        MilitaryCross(p, QRectF(22, 22, 56, 56));
    }
}

}  // namespace talver
