#include "app/art/MarkPainter.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include "app/art/ArtFrame.h"

namespace talver {

namespace {

// Fills the shape and draws its dark outline.
void Outlined(QPainter& p, const QPainterPath& shape, const QColor& fill, qreal outline) {
    p.setPen(QPen(QColor("#1b1610"), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(shape);
}

// The area a pen of `width` covers along `line`.
QPainterPath Stroked(const QPainterPath& line, qreal width, Qt::PenCapStyle cap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

}  // namespace

void MarkPainter::Arrow(QPainter& p, const QRectF& r) {
    ArtFrame frame(p, r, 100, 100);
    const QPolygonF arrow({{8, 40}, {56, 40}, {56, 22}, {92, 50}, {56, 78}, {56, 60}, {8, 60}});
    QPainterPath shape;
    shape.addPolygon(arrow);
    shape.closeSubpath();
    Outlined(p, shape, QColor("#e8dcc0"), 5);
}

void MarkPainter::Cross(QPainter& p, const QRectF& r) {
    ArtFrame frame(p, r, 100, 100);
    QPainterPath lines;
    lines.moveTo(16, 16);
    lines.lineTo(84, 84);
    lines.moveTo(84, 16);
    lines.lineTo(16, 84);
    Outlined(p, Stroked(lines, 17, Qt::RoundCap), QColor("#d42a1e"), 4);
}

void MarkPainter::Escape(QPainter& p, const QRectF& r) {
    ArtFrame frame(p, r, 100, 100);
    // A hooked arrow turning back: up from the right, over and down to the left, its head there.
    QPainterPath hook;
    hook.moveTo(74, 86);
    hook.lineTo(74, 46);
    hook.cubicTo(74, 14, 30, 14, 30, 46);
    hook.lineTo(30, 56);
    QPainterPath shape = Stroked(hook, 15, Qt::FlatCap);
    QPainterPath head;
    head.addPolygon(QPolygonF({{10, 52}, {50, 52}, {30, 88}}));
    head.closeSubpath();
    shape = shape.united(head).simplified();
    Outlined(p, shape, QColor("#f0b428"), 4);
}

}  // namespace talver
