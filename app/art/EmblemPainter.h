#pragma once
// The two sides' signs drawn by our own code: the Red Army's red star and its red banner, the
// Wehrmacht's military cross (a black cross with white borders) and its field-grey flag, the
// round side badges of the lobby entries. Each fits the rectangle it is given, keeping its own
// proportions.

#include <QPainter>
#include <QPolygonF>
#include <QRectF>

namespace talver {

class EmblemPainter {
  public:
    // A five-pointed star, point up, in a circle of radius `outer` about `c`.
    static QPolygonF StarPolygon(QPointF c, qreal outer, qreal inner);
    // A cross of two bars `arm` wide reaching `half` from `c`, as one outline.
    static QPolygonF CrossPolygon(QPointF c, qreal half, qreal arm);
    // The red star, each point in a light and a dark half; `rim` draws a gold edge.
    static void Star(QPainter& p, const QRectF& r, bool rim = false);
    // The military cross: black arms with white borders and a dark hairline outside.
    static void MilitaryCross(QPainter& p, const QRectF& r);
    // The flags, 3:2: the red banner with a gold star, the field-grey flag with the cross.
    static void FlagRkka(QPainter& p, const QRectF& r);
    static void FlagGermany(QPainter& p, const QRectF& r);
    // A round badge of the side for the lobby entries.
    static void Side(QPainter& p, const QRectF& r, bool rkka);
};

}  // namespace talver
