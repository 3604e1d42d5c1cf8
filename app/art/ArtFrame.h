#pragma once
// A painter scope that draws a picture designed in a box of `width` x `height` units into a
// rectangle of any size: the design box is scaled uniformly to fit and centred, antialiased, and
// the painter's state comes back when the scope ends.

#include <QPainter>
#include <QRectF>
#include <algorithm>

namespace talver {

class ArtFrame {
  public:
    ArtFrame(QPainter& p, const QRectF& r, qreal width, qreal height) : p_(p) {
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing);
        const qreal k = std::min(r.width() / width, r.height() / height);
        p_.translate(r.center());
        p_.scale(k, k);
        p_.translate(-width / 2, -height / 2);
    }
    ~ArtFrame() { p_.restore(); }
    ArtFrame(const ArtFrame&) = delete;
    ArtFrame& operator=(const ArtFrame&) = delete;

  private:
    QPainter& p_;
};

}  // namespace talver
