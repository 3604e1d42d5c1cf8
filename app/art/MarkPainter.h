#pragma once
// The marks of the battle report's pictograms: the arrow from a piece before to the piece after,
// the cross over a destroyed piece and the escape mark of a piece that retreated. Each fits the
// square centred in the rectangle it is given and reads on a light or a dark ground (a dark
// outline round a bright fill).

#include <QPainter>
#include <QRectF>

namespace talver {

class MarkPainter {
  public:
    static void Arrow(QPainter& p, const QRectF& r);
    static void Cross(QPainter& p, const QRectF& r);
    static void Escape(QPainter& p, const QRectF& r);
};

}  // namespace talver
