/*
 * Builds the icon as one ordered list of shapes and turns it into painter calls or SVG text. Paint
 * and Svg walk the same list and read an invalid colour as no fill or no outline, so a change in
 * Shapes reaches both. Later shapes cover earlier ones, which makes the order part of the picture.
 */
#include "app/art/IconPicture.h"

#include <QPainterPath>
#include <cmath>

#include "app/art/ArtFrame.h"
#include "app/art/EmblemPainter.h"

namespace talver {

std::vector<IconPicture::Shape> IconPicture::Shapes() {
    QPolygonF hex;
    for (int i = 0; i < 6; ++i) {
        // Corner 0 is the top one at (128, 4) and the rest follow clockwise, so hex[1] is the
        // upper right and hex[4] the lower left.
        const qreal a = -M_PI / 2 + i * M_PI / 3;
        hex << QPointF(128 + 124 * std::cos(a), 128 + 124 * std::sin(a));
    }
    const QColor none;
    // Halved along the diagonal from the upper right corner to the lower left one.
    const QPolygonF lower({hex[1], hex[2], hex[3], hex[4]});
    const QPointF crossAt(163, 161);
    // The dark outline, 6 wide, lies on the light one, 8 wide, and leaves 1 unit of light along
    // each side of it.
    return {
        {hex, true, QColor("#b8452f"), none, 0},
        {lower, true, QColor("#5d6b78"), none, 0},
        {QPolygonF({hex[1], hex[4]}), false, none, QColor("#f4ecd8"), 7},
        {hex, true, none, QColor("#e9eef2"), 8},
        {hex, true, none, QColor("#1d2329"), 6},
        {EmblemPainter::StarPolygon(QPointF(92, 98), 50, 20), true, QColor("#f2c341"),
         QColor("#5a0f09"), 3},
        {EmblemPainter::CrossPolygon(crossAt, 41, 33), true, Qt::white, QColor("#1e1e1e"), 2.2},
        {EmblemPainter::CrossPolygon(crossAt, 35, 17), true, QColor("#111111"), none, 0},
    };
}

void IconPicture::Paint(QPainter& p, const QRectF& r) {
    ArtFrame frame(p, r, SIZE, SIZE);
    for (const Shape& s : Shapes()) {
        // Pen and brush are both set for each shape, since the painter would otherwise keep those
        // of the shape before.
        p.setPen(s.stroke.isValid()
                     ? QPen(s.stroke, s.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)
                     : QPen(Qt::NoPen));
        p.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
        if (s.closed) {
            p.drawPolygon(s.points);
        } else {
            p.drawPolyline(s.points);
        }
    }
}

QString IconPicture::Svg() {
    QString svg = QString(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                      "viewBox=\"0 0 %1 %1\">\n")
                      .arg(SIZE);
    for (const Shape& s : Shapes()) {
        QString points;
        for (const QPointF& pt : s.points)
            points += QString("%1,%2 ").arg(pt.x(), 0, 'f', 2).arg(pt.y(), 0, 'f', 2);
        // The word none has to be written out: SVG fills a shape black when the attribute is
        // missing.
        svg += QString("  <%1 points=\"%2\" fill=\"%3\"")
                   .arg(s.closed ? "polygon" : "polyline", points.trimmed(),
                        s.fill.isValid() ? s.fill.name() : "none");
        if (s.stroke.isValid()) {
            svg += QString(
                       " stroke=\"%1\" stroke-width=\"%2\" stroke-linejoin=\"miter\" "
                       "stroke-linecap=\"square\"")
                       .arg(s.stroke.name())
                       .arg(s.width);
        }
        svg += "/>\n";
    }
    return svg + "</svg>\n";
}

}  // namespace talver
