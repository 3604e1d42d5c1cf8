#pragma once
// The program's icon: a hex halved red and field-grey along a diagonal, a gold star on the red
// half and the military cross on the grey one. It is one list of outlined shapes, so that the
// painted icon (window, PNGs) and the scalable SVG file are the same picture.

#include <QColor>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <vector>

namespace talver {

class IconPicture {
  public:
    static constexpr qreal SIZE = 256;  // the design box is SIZE x SIZE

    struct Shape {
        QPolygonF points;
        bool closed = true;
        QColor fill;      // invalid: not filled
        QColor stroke;    // invalid: no outline
        qreal width = 0;  // of the outline
    };

    // The shapes in painting order, in the design box.
    static std::vector<Shape> Shapes();
    static void Paint(QPainter& p, const QRectF& r);
    // The icon as an SVG document of the design box.
    static QString Svg();
};

}  // namespace talver
