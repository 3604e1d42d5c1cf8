#pragma once
// The portraits of the two generals, invented faces in a flat vector manner: a Soviet general in
// his winter dress (grey astrakhan papakha with the red star, greatcoat with red tabs and gold
// shoulder boards) and a German general (field-grey peaked cap with gold cords, dark green
// collar with red and gold tabs). 3:4, fitted into the rectangle given.

#include <QPainter>
#include <QRectF>

namespace talver {

class PortraitPainter {
  public:
    static void Rkka(QPainter& p, const QRectF& r);
    static void Germany(QPainter& p, const QRectF& r);
};

}  // namespace talver
