/*
 * Paints three vector marks sized from the box they are given. Arrow and cross are worked out in
 * item pixels, the escape badge in units of its own under a scaled painter. Each method saves and
 * restores the painter, so the caller's pen, brush and transform survive.
 */
#include "app/ReportMarks.h"

#include <QPainterPath>
#include <algorithm>

namespace talver {

namespace {

const QColor kInk("#1e1a14");

}  // namespace

void ReportMarks::PaintArrow(QPainter& p, const QRectF& box) {
    // The width limits height and head in a narrow box: 40 by 100 gives h = 28 and a head of 18,
    // leaving 22 for the shaft.
    const qreal h = std::min(box.height(), box.width() * 0.7);
    const qreal cy = box.center().y();
    const qreal head = std::min(h * 0.9, box.width() * 0.45);
    const qreal shaft = h * 0.28;
    QPainterPath path;
    path.moveTo(box.left(), cy - shaft / 2);
    path.lineTo(box.right() - head, cy - shaft / 2);
    path.lineTo(box.right() - head, cy - h / 2);
    path.lineTo(box.right(), cy);
    path.lineTo(box.right() - head, cy + h / 2);
    path.lineTo(box.right() - head, cy + shaft / 2);
    path.lineTo(box.left(), cy + shaft / 2);
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#6b5427"));
    p.drawPath(path);
    p.restore();
}

void ReportMarks::PaintCross(QPainter& p, const QRectF& box) {
    const qreal s = std::min(box.width(), box.height());
    const QRectF r = QRectF(0, 0, s, s).translated(box.center() - QPointF(s / 2, s / 2));
    // The inset is half the wider pen, so the round caps just reach the edge of the square.
    const QRectF in = r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Both dark strokes come before the red ones, so no dark line cuts across the red. At s = 40
    // the widths are 8 and 4.8, a rim of 1.6.
    for (const auto& [colour, width] :
         {std::pair{QColor("#1b0d0d"), s * 0.2}, std::pair{QColor("#d42a2a"), s * 0.12}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
    }
    p.restore();
}

void ReportMarks::PaintEscape(QPainter& p, const QRectF& box) {
    const qreal d = std::min(box.width(), box.height());
    const QPointF c = box.center();
    const qreal u = d / 100;  // badge units: the badge is 100 across
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moved before scaling, because the centre is in item pixels.
    p.translate(c);
    p.scale(u, u);
    p.setPen(QPen(kInk, 6));
    p.setBrush(QColor("#e8a825"));
    // Radius 47 plus half the pen of 6 makes 50, exactly the badge's edge.
    p.drawEllipse(QPointF(0, 0), 47, 47);
    // The arrow bends up and away to the right; speed lines trail on the left.
    const QColor white("#fffaf0");
    p.setPen(QPen(white, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath bend;
    bend.moveTo(-12, 24);
    bend.cubicTo(-4, 2, 6, -6, 20, -10);
    p.drawPath(bend);
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    // The bend ends at (20, -10), inside this head, so no gap shows between them.
    p.drawPolygon(QPolygonF({QPointF(36, -16), QPointF(12, -28), QPointF(18, 4)}));
    p.setPen(QPen(white, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-36, -2), QPointF(-22, -2));
    p.drawLine(QPointF(-38, 12), QPointF(-26, 12));
    p.restore();
}

}  // namespace talver
