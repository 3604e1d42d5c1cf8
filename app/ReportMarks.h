#pragma once
// The marks of the battle report's pictures, drawn by our own code in item pixels (y downward):
// the arrow from a piece before to the piece after, the cross over a destroyed piece and the
// escape mark of a piece that retreated.

#include <QPainter>
#include <QRectF>

namespace talver {

class ReportMarks {
  public:
    // A thick arrow pointing right, filling the box's width, centred in its height.
    static void PaintArrow(QPainter& p, const QRectF& box);
    // A red cross from corner to corner of the box, outlined so that it reads on any face.
    static void PaintCross(QPainter& p, const QRectF& box);
    // A round badge whose diameter is the box's smaller side: a bent arrow running away, with
    // speed lines behind it.
    static void PaintEscape(QPainter& p, const QRectF& box);
};

}  // namespace talver
